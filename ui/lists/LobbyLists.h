// The lists the menu screens fill every frame: the lobby's players and
// maps, the join screen's servers (with their details), users, channels
// and title, the chat lines, the campaigns, the saved games, the end
// screen's statistics (ui/lists/GUILists.cpp, ui/lists/GUILobbyLists.cpp,
// ui/lists/GUIStats.cpp), and the option screens' and the lobby's settings lists
// (ui/lists/SettingsRows.cpp, ui/Settings*.cpp). Each list keeps where it is
// scrolled to and what a click on its rows acts on; the settings lists'
// classes are built by g_ParseSettingsList and bound to the GUI's lists by
// their names. The interface owns one (CInterface::Lobby()); it reads the
// session and the file table through the interface it is given.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/StrBuf.h"

class CInterface;
class CGUIObject;
class CE3DSurface;
class CCommandInterpreter;
class CSettingsLists;
class CSettingClass;

class CLobbyLists {
public:
    explicit CLobbyLists(CInterface& ui);
    ~CLobbyLists();
    CLobbyLists(const CLobbyLists&) = delete;
    CLobbyLists& operator=(const CLobbyLists&) = delete;

    // g_RemakeMapChange: the host's map list chooses its first map again.
    void RegisterSettings(CCommandInterpreter* ip);

    // The filler of a bound list panel o: every frame while drawing (on the
    // canvas the screen is drawn on), and when the screen changed (the save
    // slots and the channels only while drawing).
    void Fill(CGUIObject* o, bool drawing, CE3DSurface* canvas);
    // The chat lines in the rectangle (newest at the bottom, wrapped).
    void DrawChatLines(CGUIObject* object, int32_t left, int32_t top, int32_t right, int32_t bottom);
    // The chat lines kept for the chat lists, oldest first, to the one their
    // view stands on (a list draws them up from there until its top).
    std::vector<std::string> ShownChatLines() const;
    // The briefing's statistics panel with its texts of a game not played.
    void ResetScorePanel(CGUIObject* panel);
    // The object is shown with its children.
    static void ShowPanel(CGUIObject* object);
    // The host names the map for this machine and its clients; false when
    // this machine does not host, or the Map command refused the map.
    bool SelectMap(const char* name);
    // The Map command refused the map (its box is not there or does not
    // read): the confirm dialog says why, and the map list does not choose
    // that map by itself again.
    void MapRefused(const char* name, const char* why);
    // The maps the host's list found at its last fill, by name.
    const std::vector<CStrBuf>& MapNames() const { return m_mapNames; }

    // ---- where each list is scrolled to (its first shown row)
    enum EList {
        kMaps,
        kLobbyPlayers,
        kCampaigns,
        kSaveSlots,
        kServers,
        kUsers,
        kChannels,
        kPlayerStats,
        kTeamStats,
        kListCount
    };
    // A step up (negative) or down; the next fill keeps it within the list.
    void Scroll(EList list, int32_t step) { m_scroll[list] += step; }
    int32_t ScrollPosition(EList list) const { return m_scroll[list]; }
    void SetScrollPosition(EList list, int32_t row) { m_scroll[list] = row; }

    // The lobby's reject button was pressed: the next click on a player's
    // row rejects that player (any other right press ends it).
    bool Rejecting() const { return m_RejectMode != 0; }
    void SetRejecting(bool on) { m_RejectMode = on ? 1 : 0; }
    // The saved game of a save-slot row (1 the first slot); null outside
    // the slots found at the last fill.
    const std::string* SaveSlotName(int32_t row) const;
    // A press on a column's title of the servers' lists (1 to 11): the same
    // column again turns the order, another sorts up by it; the browser
    // sorts, and the selected server is scrolled to.
    void PressColumn(int32_t column);
    int32_t SortColumn() const { return m_sortColumn; }
    int32_t SortDirection() const { return m_sortDirection; }
    // The join screen shows the internet's servers and chat (else the local
    // network's).
    void SetInternetMode(bool on) { m_internetMode = on ? 1 : 0; }
    bool InternetMode() const { return m_internetMode != 0; }
    // The chat view one line older (0) or newer (1); back to the newest.
    void ScrollChatList(int32_t direction);
    void ShowNewestChat() { m_chatView = 0; }
    // How many lines back from the newest the chat list stands.
    int32_t ChatView() const { return m_chatView; }
    // A screen was jumped to: the lobby asks the system for this machine's
    // address afresh.
    void ScreenChanged();

    // ---- the settings lists
    // g_ParseSettingsList: the classes and entries of every list are built
    // (again) and the GUI's lists bound to them by the names their
    // "DefineList" gives.
    void ParseSettingsList();
    // Binds every object of the tree that names a settings class to it (its
    // rows, cells and buttons to the list); a name no class has is said once.
    void BindSettingsLists();
    CSettingClass* FindSettingClass(const char* name);
    // No class points at a list of a tree that goes.
    void UnbindSettingsLists();
    // The classes (null before the first g_ParseSettingsList).
    CSettingsLists* Settings() const { return m_settings.get(); }

private:
    void FillMapList(CGUIObject* list);
    void FillLobbyPlayerList(CGUIObject* list);
    void FillServerName(CGUIObject* panel);
    void FillMasterServerList(CGUIObject* list);
    void FillServerInfo(CGUIObject* list);
    void FillUserList(CGUIObject* list);
    void FillChatChannelList(CGUIObject* list);
    void FillListTitle(CGUIObject* list);
    void FillCampaignList(CGUIObject* list);
    void FillSaveSlots(CGUIObject* list);
    // The colours are painted on the canvas (none: the texts only).
    void FillPlayerStats(CGUIObject* list, CE3DSurface* canvas = nullptr);
    void FillTeamStats(CGUIObject* list);
    void DrawSortArrow(int32_t x, int32_t y, int32_t direction);
    // The connection kind as the lists name it.
    std::string ConnectionText(int32_t kind);

    CInterface& m_ui;
    int32_t m_scroll[kListCount] = {};
    uint8_t m_RejectMode = 0;
    uint8_t m_RemakeMapChange = 1;  // g_RemakeMapChange
    std::vector<CStrBuf> m_mapNames;
    CStrBuf m_mapRefused;  // the map the Map command refused last, until a map is chosen
    std::vector<CStrBuf> m_campaignNames;
    struct SSaveSlot {
        std::string name, date, time;
    };
    std::vector<SSaveSlot> m_saveSlots;
    int32_t m_sortColumn = 0, m_sortDirection = 1;
    uint8_t m_internetMode = 0;
    // How many lines back from the newest the chat view stands.
    int32_t m_chatView = 0;
    std::unique_ptr<CSettingsLists> m_settings;
};
