// The interface's GUI without a display: the system texts and SetLid, the
// GUI tree's searches and keywords, loading packfiles (and refusing them),
// the screens and the mouse walk with its sounds and commands. The game
// object gives the interface its console and command interpreter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/CommandConsole.h"
#include "tests/support/TempDir.h"
#include "tools/lib/GUIPackWriter.h"
#include "ui/GUIRoles.h"
#include "ui/Interface.h"
#include "ui/gui/GUIObject.h"
#include "ui/gui/GUISound.h"

namespace {

// Plays nothing: counts what would play.
class CCountingSound : public IGUISound {
public:
    void* LoadBank(const std::string& record) override {
        // The sample count follows the bank's name field.
        uint32_t count = 0;
        if (record.size() >= 259) std::memcpy(&count, record.data() + 255, 4);
        banks.push_back(int(count));
        return reinterpret_cast<void*>(banks.size());
    }
    void FreeBank(void*) override {}
    int SampleCount(void* bank) override { return banks.at(reinterpret_cast<size_t>(bank) - 1); }
    bool PlaySample(void* bank, int index) override {
        played.push_back(std::to_string(reinterpret_cast<size_t>(bank)) + ":" + std::to_string(index));
        return true;
    }
    std::vector<int> banks;
    std::vector<std::string> played;
};

class GUIInterface : public ::testing::Test {
protected:
    void SetUp() override {
        ip = console.Start(game);
        ui = game.Interface();
        ui->Screens().RegisterGUICommands(ip);
        ui->Screens().SetSound(&sound);
        ui->SetGUIResourceFolder(folder.Win().c_str());
        ui->Console().Hide();
    }
    void TearDown() override { console.Stop(); }

    std::vector<std::string> Run(const char* text) { return console.Run(text); }
    static bool Has(const std::vector<std::string>& lines, const std::string& part) {
        for (const std::string& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    bool Load(const SGUIPack& pack, const char* name = "test.gui") {
        std::vector<uint8_t> bytes;
        std::string error;
        if (!GUIPack_Build(pack, bytes, error)) return false;
        folder.Write(name, std::string(bytes.begin(), bytes.end()));
        return ui->Screens().LoadGUI(name);
    }
    // A frame of the interface (no canvas): positions are worked out.
    void Frame() {
        ui->Screens().MarkScriptsStarted();
        ui->Screens().UpdateGUIContext();
        ui->Update(0, 0);
    }
    // The left button pressed and let go at a point.
    void Click(int x, int y, int upX, int upY) {
        ui->Mouse().OnMouseEvent(0, x, y);
        ui->Mouse().OnMouseEvent(5, x, y);
        ui->Mouse().OnMouseEvent(1, upX, upY);
    }

    CGame game{nullptr, "No datafile", g_VFS};
    CCommandConsole console;
    CCommandInterpreter* ip = nullptr;
    CInterface* ui = nullptr;
    CCountingSound sound;
    CTempDir folder;
};

SGUIObjectRecord Screen(int32_t id) {
    SGUIObjectRecord s;
    s.ownsResources = 1;
    s.guiId = id;
    s.kind = 3;
    s.layer = 0;
    s.name = "Screen " + std::to_string(id);
    return s;
}

// A text button at (x, y) that runs the command.
SGUIObjectRecord Button(int32_t x, int32_t y, const std::string& text, const std::string& command) {
    SGUIObjectRecord b;
    b.kind = 2;
    b.x = x;
    b.y = y;
    for (auto& p : b.statePositions) {
        p[0] = x;
        p[1] = y;
    }
    b.layer = 1;
    b.name = text;
    b.textLines = {text};
    if (!command.empty()) b.properties.push_back({"CCE_OnPressed", command});
    return b;
}

SGUIPack MenuPack() {
    SGUIPack pack;
    pack.root.ownsResources = 1;
    pack.root.kind = -1;
    SGUISoundBankRecord bank;
    bank.name = "Sounds";
    bank.samples.resize(3);
    pack.banks.push_back(bank);
    SGUIObjectRecord menu = Screen(1);
    menu.soundBank = 1;
    SGUIObjectRecord skirmish = Button(100, 100, "Skirmish", "G_SetActiveGUI(600);");
    skirmish.eventSamples[1] = 1;  // press
    skirmish.eventSamples[2] = 2;  // release
    skirmish.eventSamples[3] = 3;  // hover
    skirmish.eventSamples[4] = 9;  // beyond the bank
    menu.children.push_back(skirmish);
    SGUIObjectRecord options = Button(100, 140, "Options", "");
    options.jumpTarget = 3;
    options.jumpFlag = 1;
    menu.children.push_back(options);
    pack.root.children = {menu, Screen(3), Screen(600)};
    return pack;
}

// The menus and one more screen with one button of that panel id.
SGUIPack MenuPackWith(int32_t screen, const std::string& text, const std::string& id) {
    SGUIPack pack = MenuPack();
    SGUIObjectRecord extra = Screen(screen);
    SGUIObjectRecord button = Button(100, 100, text, "");
    button.properties.push_back({"ID", id});
    extra.children.push_back(button);
    pack.root.children.push_back(extra);
    return pack;
}

// Gives every text a measured box, as a font would (there is no display).
void Measure(CGUIObject* o) {
    if (o->HasText()) {
        o->m_TextBox[0] = 80;
        o->m_TextBox[1] = 20;
        o->m_SizeKnown = 1;
    }
    for (CGUIObject* c : o->m_Children) Measure(c);
}

std::string ReadSource(const char* relative) {
    const char* source = std::getenv("TESSARAK_SOURCE");
    std::ifstream in(std::string(source ? source : "..") + "/" + relative, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

// The shipped English script gives all 331 texts, each with the values its
// callers pass: the events two each (the sender's prefix and the argument),
// the HUD's read-outs theirs, no other text any.
TEST_F(GUIInterface, TheEnglishScriptGivesEveryTextWithTheValuesItsCallersPass) {
    // The German pack (./tessarak-launcher German) the same way, name for
    // name (its texts are set over the English ones).
    std::vector<std::string> names[2];
    int n = 0;
    for (const char* language : {"English", "German"}) {
        SCOPED_TRACE(language);
        const std::string file = std::string(language) + ".cfg";
        const std::string script = ReadSource(
            (std::string("content/Tessarak/Languages/") + language + ".box/Scripts/" + file).c_str());
        ASSERT_FALSE(script.empty());
        std::vector<char> text(script.begin(), script.end());
        text.push_back(0);
        for (size_t at = script.find("SetLid(\""); at != std::string::npos;
             at = script.find("SetLid(\"", at + 1))
            names[n].push_back(script.substr(at + 8, script.find('"', at + 8) - at - 8));
        ++n;
        console.lines.clear();
        ip->ExecuteScript(file.c_str(), text.data(), int(script.size()));
        EXPECT_TRUE(console.lines.empty()) << console.lines.front();
        for (int i = 0; i < kSystemTextCount; ++i) {
            EXPECT_TRUE(ui->Screens().SystemTextEntry(i).set) << kSystemTextNames[i];
            EXPECT_EQ(SystemText_Conversions(ui->Screens().GetSystemText(i)), SystemText_Arguments(i))
                << kSystemTextNames[i];
            for (const unsigned char c : std::string(ui->Screens().GetSystemText(i)))
                EXPECT_LT(c, 0x80) << kSystemTextNames[i];
        }
        if (std::string(language) == "German") {
            EXPECT_STREQ(ui->Screens().GetSystemText(kSysLidYes), "Ja");
            EXPECT_EQ(ui->Hud().EventLine(13, nullptr, nullptr), "Mission erfuellt");
        }
    }
    EXPECT_EQ(names[1], names[0]);
    const std::string english = ReadSource("content/Tessarak/Languages/English.box/Scripts/English.cfg");
    std::vector<char> again(english.begin(), english.end());
    again.push_back(0);
    ip->ExecuteScript("English.cfg", again.data(), int(english.size()));
    EXPECT_STREQ(ui->Screens().GetSystemText(kSysLidYes), "Yes");
    EXPECT_EQ(ui->Screens().FormatSystemText(kSysLidFirstEvent, {"Red :", "Light tank"}),
              "Red : Unit ready: Light tank");
    // A mission's end as the centre of the screen shows it: its event's
    // text, with neither sender nor argument.
    EXPECT_EQ(ui->Hud().EventLine(13, nullptr, nullptr), "Mission accomplished");
    EXPECT_EQ(ui->Hud().EventLine(14, nullptr, nullptr), "Mission failed");
    console.lines.clear();
    ui->Screens().CheckSystemTexts();
    EXPECT_TRUE(console.lines.empty());
}

// An event's line: the sender in front, the argument after the text's
// colon; with no argument the line ends at the text, no colon dangling.
TEST_F(GUIInterface, AnEventLineWithoutItsArgumentEndsAtItsText) {
    Run("SetLid(\"SYSLID_EVENT_UNITCONSTRUCTIONFINISHED\", \"%s Unit ready: %s\");"
        "SetLid(\"SYSLID_EVENT_BASEUNDERATTACK\", \"%s The base is under attack: %s\");"
        "SetLid(\"SYSLID_EVENT_LOWPOWER\", \"%s Low power %s\");");
    const struct {
        int code;
        const char *sender, *argument, *line;
    } cases[] = {
        {9, "Heavy Tank", "", "Heavy Tank : Unit ready"},
        {9, "Heavy Tank", nullptr, "Heavy Tank : Unit ready"},
        {9, "Heavy Tank", "Light Tank", "Heavy Tank : Unit ready: Light Tank"},
        {4, "Factory", "", "Factory : The base is under attack"},
        {2, nullptr, "", "Low power"},
        {2, nullptr, "now", "Low power now"},
        {0, "Factory", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui->Hud().EventLine(c.code, c.sender, c.argument), c.line) << c.code;
}

// The end's line in the middle of the screen reads the text alone, never
// the format's markers the event lines fill.
TEST_F(GUIInterface, TheEndMessageIsTheTextWithoutItsFormatMarkers) {
    Run("SetLid(\"SYSLID_EVENT_MISSIONCOMPLETED\", \"%s Mission accomplished %s\");"
        "SetLid(\"SYSLID_EVENT_MISSIONFAILED\", \"%s Mission failed %s\");"
        "SetLid(\"SYSLID_GAME_VICTORY\", \"Victory\");"
        "SetLid(\"SYSLID_GAME_DEFEAT\", \"Defeat\");");
    EXPECT_EQ(ui->Hud().EndMessage(true, true), "Mission accomplished");
    EXPECT_EQ(ui->Hud().EndMessage(false, true), "Mission failed");
    // A network game's end reads the victory or the defeat as they stand.
    EXPECT_EQ(ui->Hud().EndMessage(true, false), "Victory");
    EXPECT_EQ(ui->Hud().EndMessage(false, false), "Defeat");
}

TEST_F(GUIInterface, SetLidFindsTheTextByNameInAnyCaseAndTheMarkerReplacesEveryText) {
    Run("SetLid(\"sysLid_general_yes\", \"Ja\");");
    EXPECT_STREQ(ui->Screens().GetSystemText(3), "Ja");
    Run("SetLid(\"SYSLID_GENERAL_YES\", \"Oui\");");
    EXPECT_STREQ(ui->Screens().GetSystemText(3), "Oui");
    // A wrong count of values changes nothing.
    Run("SetLid(\"SYSLID_GENERAL_NO\");");
    Run("SetLid(\"SYSLID_GENERAL_NO\", \"a\", \"b\");");
    // A text never given is empty.
    EXPECT_STREQ(ui->Screens().GetSystemText(4), "");
    console.lines.clear();
    EXPECT_EQ(ui->Screens().FormatSystemText(260, {"a", "b"}), "");  // nothing to fill in, nothing said
    EXPECT_TRUE(console.lines.empty());
    EXPECT_TRUE(Has(Run("SetLid(\"SYSLID_NOTHING\", \"x\");"),
                    "FATAL ERROR [SCRIPT/GUI]: Couldn't find GUI Localization ID (LID) 'SYSLID_NOTHING'"));
    // No text outside the table, whatever the index.
    EXPECT_STREQ(ui->Screens().GetSystemText(-1), "");
    EXPECT_STREQ(ui->Screens().GetSystemText(kSystemTextCount), "");

    Run("TestLocalization(true);");
    EXPECT_STREQ(ui->Screens().GetSystemText(3), "*LOC*");
    EXPECT_STREQ(ui->Screens().GetSystemText(200), "*LOC*");
    Run("TestLocalization(false);");
    EXPECT_STREQ(ui->Screens().GetSystemText(3), "Oui");
}

// A text is never a printf format: its conversions must be the caller's
// values, or its name shows (said once).
TEST_F(GUIInterface, ATextWhoseConversionsDoNotMatchItsValuesShowsItsName) {
    std::string out;
    EXPECT_TRUE(SystemText_Format("100%% of %s", {"it"}, out));
    EXPECT_EQ(out, "100% of it");
    struct {
        const char* text;
        std::initializer_list<const char*> values;
    } refused[] = {{"%s %s", {"one"}}, {"%s", {"one", "two"}}, {"%d units", {"3"}}, {"%n", {}}, {"50%", {}}};
    for (const auto& c : refused) EXPECT_FALSE(SystemText_Format(c.text, c.values, out)) << c.text;

    Run("SetLid(\"SYSLID_EVENT_LOWPOWER\", \"%s Low power %n %s\");");
    EXPECT_EQ(ui->Screens().FormatSystemText(260, {"a", "b"}), "SYSLID_EVENT_LOWPOWER");
    EXPECT_TRUE(Has(console.lines, "SYSLID_EVENT_LOWPOWER"));
    console.lines.clear();
    EXPECT_EQ(ui->Screens().FormatSystemText(260, {"a", "b"}), "SYSLID_EVENT_LOWPOWER");
    EXPECT_TRUE(console.lines.empty());
}

// A GUI localization object takes the text of its "LID" (exact case) before
// the system table; the checks report what was left without a text.
TEST_F(GUIInterface, GUILocalizationObjectsComeBeforeTheTable) {
    SGUIPack pack = MenuPack();
    SGUIObjectRecord caption = Button(10, 10, "Nein", "");
    caption.properties.push_back({"LID", "SYSLID_GENERAL_NO"});
    SGUIObjectRecord twice = Button(10, 30, "x", "");
    twice.properties.push_back({"LID", "TWICE"});
    SGUIObjectRecord empty;
    empty.kind = 3;
    empty.properties.push_back({"LID", "EMPTY"});
    pack.root.children[0].children.push_back(caption);
    pack.root.children[0].children.push_back(twice);
    pack.root.children[0].children.push_back(twice);
    pack.root.children[0].children.push_back(empty);
    ASSERT_TRUE(Load(pack));
    CGUIObject* object = ui->Screens().Root()->m_Children[0]->m_Children[2];

    Run("SetLid(\"SYSLID_GENERAL_NO\", \"Non\");");
    EXPECT_STREQ(object->m_TextLines[0].GetText(), "Non");
    EXPECT_STREQ(ui->Screens().GetSystemText(4), "");
    Run("SetLid(\"sysLID_GENERAL_NO\", \"No\");");  // not the object's case: the table's
    EXPECT_STREQ(object->m_TextLines[0].GetText(), "Non");
    EXPECT_STREQ(ui->Screens().GetSystemText(4), "No");

    EXPECT_TRUE(Has(Run("SetLid(\"TWICE\", \"t\");"), "The localization object 'TWICE' was defined twice"));
    EXPECT_TRUE(
        Has(Run("SetLid(\"EMPTY\", \"e\");"), "Localization object 'EMPTY' doesn't contain any text"));
    Run("TestLocalization(true);");
    EXPECT_STREQ(object->ShownLine(0), "*LOC*");
    Run("SetLid(\"SYSLID_GENERAL_NO\", \"Non\");");
    Run("TestLocalization(false);");
    EXPECT_STREQ(object->ShownLine(0), "*|L$C|*");

    std::vector<std::string> check = Run("g_PostLocalizationCheck();");
    EXPECT_TRUE(Has(check, "LID 'EMPTY' has not been localized"));
    EXPECT_FALSE(Has(check, "LID 'SYSLID_GENERAL_NO'"));
}

TEST_F(GUIInterface, TreeSearchesKeywordsAndSequences) {
    SGUIPack pack = MenuPack();
    SGUIObjectRecord outer;
    outer.kind = 3;
    outer.properties = {{"ID", "Panel"}, {"aLiGn", "Left"}, {"G_MultiSelectButtons", "4"}};
    SGUIObjectRecord inner = outer;
    // The keyword's name in any letter case, its value exactly: "right" is
    // no alignment, and the inner panel keeps its own.
    inner.properties = {{"ID", "Panel"}, {"ALIGN", "right"}};
    outer.children.push_back(inner);
    pack.root.children[1].children.push_back(outer);
    ASSERT_TRUE(Load(pack));
    CGUIObject* o = ui->Screens().Root()->m_Children[1]->m_Children[0];
    CGUIObject* i = o->m_Children[0];
    EXPECT_EQ(o->m_Screen, ui->Screens().Root()->m_Children[1]);
    EXPECT_EQ(i->m_Screen, ui->Screens().Root()->m_Children[1]);
    // The later one in walk order, and more than one said.
    EXPECT_EQ(ui->Screens().FindPanel("Panel"), i);
    EXPECT_TRUE(ui->Screens().SearchFoundTwice());
    EXPECT_EQ(ui->Screens().FindPanel("panel"), nullptr);  // values match exactly
    EXPECT_EQ(o->m_Align, kAlignLeft);
    EXPECT_EQ(i->m_Align, kAlignNone);
    EXPECT_EQ(ui->Screens().MultiSelectButtons(), 4);
    // Hiding by the ID stops at the outer match.
    ui->Screens().Root()->ShowByProperty("ID", "Panel", true);
    EXPECT_EQ(o->m_Visible, 0);
    EXPECT_EQ(i->m_Visible, 1);

    // A button in a press state of its own keeps the position it had.
    int32_t x = 7, y = 8;
    o->m_PositionState = 3;
    EXPECT_FALSE(o->GetStatePosition(x, y));
    EXPECT_EQ(x, 7);
    // Frames of 100 and 200 ms: at 150 the second shows; no length, no frame.
    o->m_Frames = {GUIFrame{1, "a", 100, 0}, GUIFrame{2, "b", 200, 0}};
    EXPECT_TRUE(o->SelectSequenceFrame(150));
    EXPECT_EQ(o->m_CurrentFrame->resourceId, 2);
    EXPECT_FALSE(o->SelectSequenceFrame(300));
    o->m_Frames = {GUIFrame{1, "a", 0, 0}};
    EXPECT_FALSE(o->SelectSequenceFrame(0));
    // Text split at carriage returns: only a line feed right after one goes
    // with it.
    o->SetText("a\r\nb\rc\r");
    ASSERT_EQ(o->m_TextLines.size(), 4u);
    EXPECT_STREQ(o->m_TextLines[1].GetText(), "b");
    EXPECT_STREQ(o->m_TextLines[2].GetText(), "c");
    EXPECT_STREQ(o->m_TextLines[3].GetText(), "");
}

// A missing file, one of another version and one with too many objects end
// the game with their message (the pause before the end for the last); a
// damaged one is refused by name and the interface stays. Appended screens
// come after the loaded ones with sound banks of their own.
TEST_F(GUIInterface, LoadingEndsTheGameOrRefusesWhatItCannotReadAndKeepsTheOldTree) {
    // The game's end, as the GUI asks for it: recorded, and the load refused.
    struct CEnding : IGUIGame {
        void FatalExit(const char* text, bool asMessage, uint32_t pauseMs) override {
            said.push_back(std::string(text) + (asMessage ? " (message) " : " (line) ") +
                           std::to_string(pauseMs));
        }
        std::vector<std::string> said;
    } ending;
    SInterfaceRoles roles = game.Roles().Interface();
    roles.gui = &ending;
    ui->SetRoles(roles);

    EXPECT_TRUE(Has(Run("g_Append(\"test.gui\");"), "Can't append to nonexisting gui."));
    ASSERT_TRUE(Load(MenuPack()));
    CGUIObject* root = ui->Screens().Root();
    ASSERT_EQ(root->m_Children.size(), 3u);

    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(GUIPack_Build(MenuPack(), bytes, error));
    folder.Write("cut.gui", std::string(bytes.begin(), bytes.begin() + bytes.size() / 2));
    std::vector<uint8_t> many;
    ASSERT_TRUE(GUIPack_Build(MenuPack(), many, error, 0x4001));
    folder.Write("many.gui", std::string(many.begin(), many.end()));
    ASSERT_TRUE(GUIPack_Build(MenuPack(), many, error, 0x4000));
    folder.Write("full.gui", std::string(many.begin(), many.end()));
    bytes[8] = 7;  // the version
    folder.Write("old.gui", std::string(bytes.begin(), bytes.end()));
    const std::string kWrong =
        "GUI file doesn't exist or has wrong version. Program will terminate. (message) 0";
    for (const auto& c : {std::pair<const char*, std::string>{"cut.gui", ""},
                          {"old.gui", kWrong},
                          {"missing.gui", kWrong},
                          {"many.gui", "GUI Packfile Is Corrupt. (message) 2000"}}) {
        const char* name = c.first;
        ending.said.clear();
        std::vector<std::string> lines = Run(("g_Load(\"" + std::string(name) + "\");").c_str());
        EXPECT_EQ(ending.said,
                  c.second.empty() ? std::vector<std::string>() : std::vector<std::string>{c.second})
            << name;
        EXPECT_TRUE(Has(lines, name)) << name;
        EXPECT_TRUE(Has(lines, "is refused")) << name;
        EXPECT_EQ(ui->Screens().Root(), root);
        EXPECT_EQ(root->m_Children.size(), 3u);
    }
    // The most objects a file may hold is loaded.
    ending.said.clear();
    EXPECT_TRUE(ui->Screens().LoadGUI("full.gui"));
    EXPECT_TRUE(ending.said.empty());
    root = ui->Screens().Root();

    SGUIPack more;
    more.root.ownsResources = 1;
    more.root.kind = -1;
    more.banks.resize(1);
    more.banks[0].samples.resize(2);
    SGUIObjectRecord extra = Screen(42);
    extra.soundBank = 1;
    more.root.children.push_back(extra);
    std::vector<uint8_t> appended;
    ASSERT_TRUE(GUIPack_Build(more, appended, error));
    folder.Write("more.gui", std::string(appended.begin(), appended.end()));
    Run("g_Append(\"more.gui\");");
    ASSERT_EQ(root->m_Children.size(), 4u);
    EXPECT_EQ(root->m_Children[3]->m_GUIId, 42);
    EXPECT_EQ(root->m_Children[3]->m_SoundBank, 2);  // after the first file's bank
    EXPECT_EQ(ui->Screens().SoundBankCount(), 2u);
    EXPECT_EQ(root->m_Children[3]->m_Screen, root->m_Children[3]);
}

// The mouse on a menu screen: a press and release on a button runs its
// command after the walk and plays its sounds; a release elsewhere runs
// nothing; a jump goes to its screen.
TEST_F(GUIInterface, ButtonsRunTheirCommandsAndJumpOnARelease) {
    ASSERT_TRUE(Load(MenuPack()));
    Run("g_IdentifyPanels();");
    Measure(ui->Screens().Root());
    Frame();
    ASSERT_EQ(ui->Screens().ActiveGUI(), 1);

    // Down inside, up outside: nothing runs, nothing is released.
    Click(110, 110, 400, 400);
    EXPECT_EQ(ui->Screens().MenuGUI(), 1);
    EXPECT_EQ(sound.played, std::vector<std::string>({"1:0"}));
    EXPECT_FALSE(ui->Screens().Pressing());

    // Hovering plays its sound once, until the mouse has left.
    sound.played.clear();
    ui->Mouse().OnMouseEvent(3, 110, 110);
    ui->Mouse().OnMouseEvent(3, 112, 110);
    EXPECT_EQ(sound.played, std::vector<std::string>({"1:2"}));
    EXPECT_EQ(ui->Screens().Hovered(), ui->Screens().Root()->m_Children[0]->m_Children[0]);
    ui->Mouse().OnMouseEvent(3, 400, 400);
    ui->Mouse().OnMouseEvent(3, 110, 110);
    EXPECT_EQ(sound.played.size(), 2u);
    // A sample beyond the bank plays nothing.
    EXPECT_FALSE(ui->Screens().Root()->m_Children[0]->m_Children[0]->PlayEventSound(4));

    sound.played.clear();
    Click(110, 110, 111, 112);
    EXPECT_EQ(sound.played, std::vector<std::string>({"1:0", "1:1"}));
    EXPECT_EQ(ui->Screens().MenuGUI(), 600);
    Frame();
    EXPECT_EQ(ui->Screens().ActiveGUI(), 600);

    // The jump of a button, and the confirm dialog, which no button answers.
    Run("G_SetActiveGUI(1);");
    Frame();
    ui->Screens().SetMode(4);
    Click(110, 150, 110, 150);
    EXPECT_EQ(ui->Screens().ActiveGUI(), 1);
    ui->Screens().SetMode(0);
    Click(110, 150, 110, 150);
    EXPECT_EQ(ui->Screens().ActiveGUI(), 3);
}

TEST_F(GUIInterface, ScreensSwitchByIdAndTheInGameMenuKeepsTheMenuId) {
    ASSERT_TRUE(Load(MenuPack()));
    Frame();
    EXPECT_EQ(ui->Screens().ActiveGUI(), 1);
    // An id no screen has: GUI 1, said once.
    console.lines.clear();
    Run("G_SetActiveGUI(42);");
    Frame();
    Frame();
    EXPECT_EQ(ui->Screens().ActiveGUI(), 1);
    int said = 0;
    for (const std::string& l : console.lines) said += l == "Couln't find a GUI with Id : 42. Reset to Id 1.";
    EXPECT_EQ(said, 1);

    // The in-game menu opens on its screen and closes again; meanwhile the
    // menu id stays.
    Run("G_SetActiveGUI(600);");
    Frame();
    Run("G_JumpToMenu(3);");
    Frame();
    EXPECT_EQ(ui->Screens().ActiveGUI(), 3);
    EXPECT_EQ(ui->Screens().MenuGUI(), 600);
    Run("G_JumpToMenu(1);");
    Frame();
    EXPECT_FALSE(ui->Screens().InGameMenu());
    EXPECT_EQ(ui->Screens().ActiveGUI(), 600);

    // Cursor pictures that are not there are said, each with a blank line.
    std::vector<std::string> mouse = Run("G_LoadMouse();");
    ASSERT_GE(mouse.size(), 6u);
    EXPECT_EQ(mouse[0], "Failed to load 'Mouse/Idle.bmp'");
    EXPECT_EQ(mouse[1], " ");
    EXPECT_EQ(mouse[4], "Failed to load 'Mouse/IdleSub.bmp'");

    // A screen names its own key bindings; an edit box's come first.
    ui->Screens().Root()->m_Children[2]->m_Properties.push_back(
        CGUIProperty{"KeyBindingFile", "Commands_Lobby.cfg"});
    Frame();
    EXPECT_STREQ(ui->Screens().BindingFile(), "Commands_Lobby.cfg");
    ui->Screens().SetMode(3);
    Frame();
    EXPECT_STREQ(ui->Screens().BindingFile(), "Commands_GUISetting.cfg");
}

// An in-game screen without the HUD's panels: each one missing is named once
// as the panels are found, and the screen is shown all the same.
TEST_F(GUIInterface, AnInGameScreenWithoutTheHUDsPanelsNamesThemAndGoesOn) {
    ASSERT_TRUE(Load(MenuPackWith(1000, "Radar", "RadarPanel")));
    int build = 0, radarSaid = 0;
    for (const std::string& l : Run("g_IdentifyPanels();")) {
        build += l == "The in-game screen has no panel 'Build': the HUD goes without it";
        radarSaid += l.find("'RadarPanel'") != std::string::npos;
    }
    EXPECT_EQ(build, 1);
    EXPECT_EQ(radarSaid, 0);
    Run("G_SetActiveGUI(1000);");
    Frame();
    Frame();
    EXPECT_EQ(ui->Screens().ActiveGUI(), 1000);
    // A menu-only GUI names nothing.
    ASSERT_TRUE(Load(MenuPack(), "menus.gui"));
    for (const std::string& l : Run("g_IdentifyPanels();"))
        EXPECT_EQ(l.find("has no panel"), std::string::npos) << l;
}

// The game's end: G_ScoreMenu shows screen 700; its continue button (bound
// as "GameFinish") ends the game for this machine and, outside a campaign,
// goes on with ExitToMenu.cfg.
TEST_F(GUIInterface, TheGameFinishButtonLeavesTheEndScreen) {
    ASSERT_TRUE(Load(MenuPackWith(700, "Continue", "GameFinish")));
    Run("g_IdentifyPanels(); G_ScoreMenu(true);");
    Measure(ui->Screens().Root());
    Frame();
    ASSERT_EQ(ui->Screens().ActiveGUI(), 700);
    game.SetGuiWord(0);
    console.lines.clear();
    Click(110, 110, 110, 110);
    EXPECT_TRUE(Has(console.lines, "Not in single player or no campaign set. Executing 'ExitToMenu.cfg'"));
    EXPECT_EQ(game.GuiWord(), 1);
}

// The end screen over a finished game: the game's menu opened over it
// (Escape) and closed again brings it back, and so does any screen a key put
// in its place (the briefing); leaving the game (the GUI word set again)
// closes the menu and the end screen, and the main menu shows.
TEST_F(GUIInterface, TheEndScreenComesBackFromItsMenuAndGoesWithItsGame) {
    SGUIPack pack = MenuPackWith(700, "Continue", "GameFinish");
    pack.root.children.push_back(Screen(2));
    pack.root.children.push_back(Screen(500));
    ASSERT_TRUE(Load(pack));
    game.SetGuiWord(0);
    Run("G_ScoreMenu(true);");
    Frame();
    ASSERT_EQ(ui->Screens().ActiveGUI(), 700);
    const struct {
        const char* command;
        int32_t screen;
    } steps[] = {
        {"G_JumpToMenu(2);", 2},
        {"G_JumpToMenu(2);", 700},
        {"G_JumpToMenu(2);", 2},
        {"G_JumpToMenu(2); G_SetActiveGUI(1);", 700},  // the menu's "Leave the game" without the leaving
        {"g_JumpToBriefing;", 700},
        {"G_JumpToMenu(2);", 2},
    };
    for (const auto& step : steps) {
        Run(step.command);
        Frame();
        EXPECT_EQ(ui->Screens().ActiveGUI(), step.screen) << step.command;
    }
    game.SetGuiWord(1);
    Frame();
    EXPECT_EQ(ui->Screens().ActiveGUI(), 1);
    EXPECT_FALSE(ui->Screens().InGameMenu());
    EXPECT_FALSE(ui->Screens().GameScreen());
}
