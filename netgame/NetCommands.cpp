/*
 * Defines the network area's console rows and the handlers behind them. RegisterCommands registers
 * the session's rows, then the link, colour-list and server-info rows, then the server's, the
 * client's and the lobby's own, each with the CNetGame as context so that Net(record) finds it.
 * Every handler is also called with a file when the configuration is written: command handlers
 * that save nothing return at once, while Name and Color each write one line. Setting rows bind
 * session fields directly, and their on-change callbacks pass the new value on: the rate to the
 * links, hosted attributes to clients and the master, a new map file to the session.
 */
#include "core/Determinism.h"
// The network game's console commands and settings (the network area): the
// session's own, registered by it with itself as every row's context.
#include <cmath>
#include <cstdlib>

#include "console/CommandInterpreter.h"
#include "console/CommandTable.h"
#include "console/ConfigText.h"
#include "core/VFSFile.h"
#include "netgame/NetCommandKit.h"
#include "netgame/NetGame.h"
#include "world/WorldQuery.h"

namespace {
using namespace netcmd;

// Connect(str Destination): joins the server at "a.b.c.d[:port]".
void Cmd_Connect(CConsoleCommand* record, SCommandArgs* args, CVFSFile* file) {
    CNetGame* net = Net(record);
    // A file argument means the configuration is being written. Connect saves nothing, so a save
    // and a missing session both return silently.
    if (file || !net) return;
    if (Count(args) < 1) return record->ReportError("To few arguments");
    net->Connect(args->Text(0));
}

void Cmd_Disconnect(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    CNetGame* net = Net(record);
    if (file || !net) return;
    net->Disconnect();
}

// StartServer(int Port = 47222, bool Public = false): hosts this machine's
// game for others on the port, every address of the machine.
void Cmd_StartServer(CConsoleCommand* record, SCommandArgs* args, CVFSFile* file) {
    CNetGame* net = Net(record);
    if (file || !net) return;
    int32_t port = kNetDefaultServerPort;
    // The port is optional. A non-number, or any value outside 0..65535 such as 70000, is reported
    // and nothing starts.
    if (Count(args) >= 1 && (!IntArg(args, 0, &port) || port < 0 || port > 65535)) {
        net->Printf("StartServer: not a port: %s", args->Text(0));
        return;
    }
    int32_t makePublic = 0;
    // Public is read as a number: a missing or non-numeric second argument keeps the server
    // private, and any non-zero value makes it public.
    if (Count(args) >= 2 && !IntArg(args, 1, &makePublic)) makePublic = 0;
    NetCommands_StartServer(net, static_cast<uint16_t>(port), makePublic != 0);
}

// StartLocalServer: a fresh local game (the lobby of this machine alone).
void Cmd_StartLocalServer(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    CNetGame* net = Net(record);
    if (file || !net) return;
    net->ResetToLobby();
}

// PrintStats: the session's figures and one line per player, on the console.
void Cmd_PrintStats(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    CNetGame* net = Net(record);
    if (file || !net) return;
    net->PrintStats();
}

void Cmd_ListPlayers(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    CNetGame* net = Net(record);
    if (file || !net) return;
    net->Printf("%-10s%-50s", "ID", "Name");
    // Every id except the neutral one gets a row, with the id padded to 10 columns and the name to
    // 50.
    for (int32_t id : net->Players().Ids())
        if (!net->Players().IsNeutral(id)) net->Printf("%-10d%-50s", (int)id, net->Players().Name(id));
}

void Cmd_ListTeams(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    CNetGame* net = Net(record);
    if (file || !net) return;
    net->Printf("%-10s%-50s", "ID", "Name");
    for (const SSessionTeam& t : net->Players().Teams()) net->Printf("%-10d%-50s", (int)t.id, t.name.c_str());
}

void Cmd_ListRaces(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    CNetGame* net = Net(record);
    if (file || !net) return;
    net->Printf("%-10s%-50s%-50s", "ID", "Name", "Start Unit");
    for (const SSessionRace& r : net->Players().Races()) {
        // A race without a start unit gives an empty name, which is printed as NoStartUnit.
        std::string startUnit = CWorldQuery::RaceStartUnitName(r.race);
        net->Printf("%-10d%-50s%-50s", (int)r.id, r.name.c_str(),
                    startUnit.empty() ? "NoStartUnit" : startUnit.c_str());
    }
}

// Name / Nick: the local player's name (a request to the server).
void Cmd_Name(CConsoleCommand* record, SCommandArgs* args, CVFSFile* file) {
    CNetGame* net = Net(record);
    SSessionPlayer local;
    // Without a local player there is nothing to print, set or save, so no config line is written
    // either.
    if (!net || !net->Players().Get(net->Players().LocalId(), &local)) return;
    if (file) {
        // The player's own choice, whatever the session made of it.
        const char* name = *net->Lobby().WantedName() ? net->Lobby().WantedName() : local.name.c_str();
        CStrBuf line;
        // The name is quoted with ConfigText_Quote so that the saved line reads back as one string
        // argument when the file is run.
        line.Format("%s(%s);\r\n", record->GetName(), ConfigText_Quote(name).c_str());
        return WriteLine(file, line);
    }
    if (Count(args) < 1) {
        net->Printf("You are called %s", local.name.c_str());
        return;
    }
    // Extra arguments are ignored; only the first becomes the wanted name.
    net->Lobby().SetWantedName(args->Text(0));
}

// Color(float r, float g, float b): the local player's colour.
void Cmd_Color(CConsoleCommand* record, SCommandArgs* args, CVFSFile* file) {
    CNetGame* net = Net(record);
    SSessionPlayer local;
    if (!net || !net->Players().Get(net->Players().LocalId(), &local)) return;
    if (file) {
        // The player's own colour, else the one the session gave: read back
        // at the next start, it stays the player's.
        float wanted[3];
        // WantedColour fills wanted and reports whether the player chose a colour. Components are
        // saved as truncated ints, so 200.7 is saved as 200.
        const float* c = net->Lobby().WantedColour(wanted) ? wanted : local.colour;
        CStrBuf line;
        line.Format("%s(%d, %d, %d);\r\n", record->GetName(), (int)c[0], (int)c[1], (int)c[2]);
        return WriteLine(file, line);
    }
    // Fewer than three arguments only prints the current colour; a fourth argument and any after
    // it are ignored.
    if (Count(args) < 3) {
        net->Printf("Your color is R %f G %f B %f", (double)local.colour[0], (double)local.colour[1],
                    (double)local.colour[2]);
        return;
    }
    float c[3];
    // Any component that is not a number cancels the whole change.
    for (int i = 0; i < 3; ++i)
        if (!args->arg[i].GetFloat(c[i])) return;
    net->Lobby().SetWantedColour(c[0], c[1], c[2]);
}

void Cmd_NextColor(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    CNetGame* net = Net(record);
    // The request is sent only for a live command, never while saving.
    if (!file && net) net->Lobby().RequestNextColour();
}

// Team(str/int Team): the local player's team by id or name; one that does
// not exist leaves the team.
void Cmd_Team(CConsoleCommand* record, SCommandArgs* args, CVFSFile* file) {
    CNetGame* net = Net(record);
    SSessionPlayer local;
    // Team saves nothing, and without a local player it neither prints nor requests.
    if (file || !net || !net->Players().Get(net->Players().LocalId(), &local)) return;
    if (Count(args) < 1) {
        SSessionTeam team;
        if (local.teamId >= 0 && net->Players().GetTeam(static_cast<uint32_t>(local.teamId), &team))
            net->Printf("Your team is %s", team.name.c_str());
        else
            net->Printf("You are not in a team");
        return;
    }
    int32_t id = -1;
    uint32_t team = CWorldPlayers::kNoTeam;
    // A number picks the team by id: a negative id, or an id with no team, falls back to kNoTeam.
    // A name made only of digits is therefore read as an id and never looked up by name.
    if (IntArg(args, 0, &id)) {
        if (id >= 0 && net->Players().HasTeam(static_cast<uint32_t>(id))) team = static_cast<uint32_t>(id);
    } else if (!net->Players().FindTeamByName(args->Text(0), &team)) {
        // An unknown name also yields kNoTeam, so a misspelt team name makes the player leave the
        // team instead of being reported.
        team = CWorldPlayers::kNoTeam;
    }
    // The change is only a request for the local player; kNoTeam asks to leave the team.
    net->Players().RequestTeam(local.id, team);
}

// CreateTeam(str TeamName): NEWTEAM {u32 -1, u32 the local player's id, name}.
void Cmd_CreateTeam(CConsoleCommand* record, SCommandArgs* args, CVFSFile* file) {
    CNetGame* net = Net(record);
    // The local player's id is sent as the creator and picks the message group, so a local player
    // must exist.
    if (file || !net || !net->Players().Has(net->Players().LocalId())) return;
    const int32_t local = net->Players().LocalId();
    if (Count(args) < 1) return record->ReportError("To few arguments");
    CStrBuf name(args->Text(0));
    // An empty name or a single space becomes Unnamed team; other names made only of spaces pass
    // as given.
    if (name.IsEmpty() || name.Equals(" ")) name = "Unnamed team";
    // The shared send buffer is reset first so that nothing from an earlier message comes before
    // the -1.
    net->Session().SendBuffer().Reset();
    net->Session().SendBuffer().WriteI32(-1);
    net->Session().SendBuffer().WriteI32(local);
    // The name goes out byte by byte with a 0 after it, so 'Red' takes four bytes: R, e, d, 0.
    for (const char* c = name.GetText(); *c; ++c)
        net->Session().SendBuffer().WriteU8(static_cast<uint8_t>(*c));
    net->Session().SendBuffer().WriteU8(0);
    // Sent through the local player's message group so that it stays in order with that player's
    // other requests.
    net->Session().SendBuilt(NS_NOTIFYTYPE_NEWTEAM, net->Lobby().SendSlot(local));
}

void OnRate(CConsoleCommand* record, SCommandArgs*, CVFSFile*) {
    // On-change of cl_Rate; it ignores the arguments and file it is given.
    if (CNetGame* net = Net(record)) net->ApplyRate();
}

// ---- the server's colour selection list

void Cmd_ColorRemoveAll(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    CNetGame* net = Net(record);
    // Empties the lobby's server colour list; nothing is saved.
    if (!file && net) net->Lobby().ClearServerColours();
}

void Cmd_ColorList(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    CNetGame* net = Net(record);
    if (file || !net) return;
    // The first three arguments get rounded values, so 127.5 becomes 128, while the text prints
    // the floats.
    for (const CServerColor& c : net->Lobby().ServerColours())
        net->PrintColor((int)std::lround(c.r), (int)std::lround(c.g), (int)std::lround(c.b), false,
                        "R %f G %f B %f", (double)c.r, (double)c.g, (double)c.b);
}

void Cmd_ColorAdd(CConsoleCommand* record, SCommandArgs* args, CVFSFile* file) {
    CNetGame* net = Net(record);
    if (file || !net) return;
    if (Count(args) < 3) {
        net->Printf("Need 3 arguments");
        return;
    }
    // Components start at 0 and are read in order. The first non-number stops the reading, so 255,
    // x, 10 adds 255, 0, 0; the colour is added even then.
    CServerColor c{0.0f, 0.0f, 0.0f};
    float* parts[3] = {&c.r, &c.g, &c.b};
    for (int i = 0; i < 3; ++i)
        if (!args->arg[i].GetFloat(*parts[i])) break;
    net->Lobby().AddServerColour(c.r, c.g, c.b);
}

// The hosted attributes changed: a host tells its clients and the master at
// once; the map stays as it was sent, and so does each client's word that it
// has the map.
void OnServerInfo(CConsoleCommand* record, SCommandArgs*, CVFSFile*) {
    CNetGame* net = Net(record);
    // Only a host broadcasts; on a client the changed field stays local.
    if (net && net->Session().Hosting()) net->Session().ServerInfo().Broadcast(net->Session());
}

// The hosted map's file changed: a host sends its clients the map as its
// map-send state says (the attributes did not change).
void OnServerMap(CConsoleCommand* record, SCommandArgs*, CVFSFile*) {
    CNetGame* net = Net(record);
    // Unlike OnServerInfo, this does not test Hosting here.
    if (net) net->Session().OnMapFileChanged();
}
}  // namespace

void CNetGame::RegisterCommands(CCommandInterpreter* ip) {
    // Nick shares Cmd_Name but has no config file, so only the Name row saves the player's name.
    const SCommandRow rows[] = {
        SCommandRow::Function("Connect", Cmd_Connect, "Connects to the supplied destination",
                              "Connect(str Destination);"),
        SCommandRow::Function("Disconnect", Cmd_Disconnect,
                              "Disconnects from the server you are connected to", "Disconnect();"),
        SCommandRow::Function("StartServer", Cmd_StartServer, "Starts a server",
                              "StartServer (int Port = 47222, bool Public = false)"),
        SCommandRow::Function("StartLocalServer", Cmd_StartLocalServer, "Starts a local loopback server",
                              "StartLocalServer"),
        SCommandRow::Function("ListPlayers", Cmd_ListPlayers, "List all awailable players", "ListPlayers();"),
        SCommandRow::Function("PrintStats", Cmd_PrintStats, "Prints the network statistics and the players",
                              "PrintStats();"),
        SCommandRow::Function("ListTeams", Cmd_ListTeams, "List all awailable teams", "ListTeams();"),
        SCommandRow::Function("ListRaces", Cmd_ListRaces, "Lists all awailable Races", "ListRaces();"),
        SCommandRow::Function("Name", Cmd_Name, "Changes the players name", "Name(str Name);")
            .Config("Player.cfg"),
        SCommandRow::Function("Nick", Cmd_Name, "Changes the players name", "Nick(str Nick);"),
        SCommandRow::Function("Color", Cmd_Color, "Selects the color for the player",
                              "Color (float r, float g, float b);")
            .Config("Player.cfg"),
        SCommandRow::Function("NextColor", Cmd_NextColor, "Select next free color on the server",
                              "NextColor();"),
        SCommandRow::Function("Team", Cmd_Team, "Changes the team for the player", "Team(str/int Team);"),
        SCommandRow::Function("CreateTeam", Cmd_CreateTeam, "Creates a new team",
                              "CreateTeam(str TeamName);"),
    };
    // Every handler and callback works on this session.
    RegisterRows(ip, rows, this);
    m_session.RegisterLinkCommands(ip);
    // The srv_Color_ rows edit the server's colour list and save nothing.
    const SCommandRow colourRows[] = {
        SCommandRow::Function("srv_Color_RemoveAll", Cmd_ColorRemoveAll,
                              "Removes all colors in color selection list", "srv_Color_RemoveAll();"),
        SCommandRow::Function("srv_Color_List", Cmd_ColorList, "Lists the colors in the color selection list",
                              "srv_Color_List();"),
        SCommandRow::Function("srv_Color_Add", Cmd_ColorAdd, "Adds a clor to the color selection list",
                              "srv_Color_Add(int r, int g, int b);"),
    };
    RegisterRows(ip, colourRows, this);
    m_session.RegisterServerInfoCommands(ip);
    m_server.RegisterCommands(ip);
    m_client.RegisterCommands(ip);
    RegisterLobbyCommands(ip);
}

void CSession::RegisterLinkCommands(CCommandInterpreter* ip) {
    // cl_Rate is bounded to 400..10000000 and nw_MaxPacketSize to 0..2048. The three link rows are
    // saved in Network.cfg, while Cheats is not saved and reaches clients through OnServerInfo.
    const SCommandRow rows[] = {
        SCommandRow::Float("cl_Rate", &m_clientRate, 400.0f, 10000000.0f,
                           "Sets the preferable rate of the client", "cl_Rate(float Rate);")
            .Config("Network.cfg")
            .OnChange(OnRate),
        SCommandRow::Int("nw_MaxPacketSize", &m_maxPacketSize, 0, 2048, "Max packet size for a packet",
                         "nw_MaxPacketSize(int PacketSize)")
            .Config("Network.cfg")
            .OnChange(NetCommands_OnSettingsChanged),
        SCommandRow::Int(
            "nw_ClientPort", &m_clientPort, 0, 65535,
            "Selects the port to use for client to server connects. nw_ClientPort + 100 is used for "
            "Communication with the master, nw_ClientPort + 200 is used for Communication with server "
            "before connection",
            "nw_ClientPort(int Port);")
            .Config("Network.cfg"),
        SCommandRow::Bool("Cheats", &m_serverInfo.m_cheats, "Enables cheats", "Cheats(bool Enable);")
            .Mask(33)
            .OnChange(OnServerInfo),
    };
    // The context is &m_net, not this: every callback casts its context to CNetGame, so a CSession
    // passed here would be read as the wrong type.
    RegisterRows(ip, rows, &m_net);
}

void CSession::RegisterServerInfoCommands(CCommandInterpreter* ip) {
    // Only the hosted settings are saved to Server.cfg and acted on when changed. The si_Map_
    // values other than si_Map_File fill m_joinedInfo from a map's script and have no on-change
    // callback.
    const SCommandRow rows[] = {
        // The server and its map: the hosted description (what this machine's
        // server tells its clients) and, for the si_Map_ values that a map's
        // information script sets, the current one.
        SCommandRow::Bool("si_FogOfWar", &m_serverInfo.m_fogOfWar, "Enable to use fog of war", "si_FogOfWar")
            .Config("Server.cfg")
            .Mask(32)
            .OnChange(OnServerInfo),
        SCommandRow::Int("si_Location", &m_serverInfo.m_location, 1, 13, "The location of this server",
                         "si_Location(int Country)")
            .Config("Server.cfg")
            .OnChange(OnServerInfo),
        SCommandRow::String("si_Map_File", &m_serverInfo.m_mapFile, 255,
                            "The map that have been selected to play on", "si_Map_File(char *)")
            .Config("Server.cfg")
            .OnChange(OnServerMap),
        SCommandRow::Int("si_MaxUnits", &m_serverInfo.m_maxUnits, 0, 65536, "Max unitcount for each player",
                         "si_MaxUnits(int UnitCount)")
            .Config("Server.cfg")
            .OnChange(OnServerInfo),
        SCommandRow::Bool("si_AlliedVictory", &m_serverInfo.m_alliedVictory, "Allied victory",
                          "si_AlliedVictory(bool On)")
            .Config("Server.cfg")
            .OnChange(OnServerInfo),
        SCommandRow::Int("si_StartResources", &m_serverInfo.m_startResources, 0, 10000, "Start resources",
                         "si_StartResources(int NumResources)")
            .Config("Server.cfg")
            .OnChange(OnServerInfo),
        SCommandRow::String("si_Map_Description", &m_joinedInfo.m_description, 255,
                            "A description of the map to play on", "si_Map_Description(str Desc)")
            .MapScript(),
        SCommandRow::String("si_Map_Author", &m_joinedInfo.m_author, 255, "Name of the author of the map",
                            "si_Map_Author(str AuthorName)")
            .MapScript(),
        SCommandRow::Int("si_Map_Players", &m_joinedInfo.m_designedPlayers, 0, 255,
                         "The number of players this map was designed for", "si_Map_Players(int NumPlayers)")
            .MapScript(),
        SCommandRow::Int("si_Map_Width", &m_joinedInfo.m_width, 0, 65536, "The width of the selected map",
                         "si_Map_Width(int Width)")
            .MapScript(),
        SCommandRow::Int("si_Map_Height", &m_joinedInfo.m_height, 0, 65536, "The height of the selected map",
                         "si_Map_Height(int Height)")
            .MapScript(),
    };
    // Same context as the link rows, for the same reason.
    RegisterRows(ip, rows, &m_net);
}
