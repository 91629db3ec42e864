// A writer of saved games (the layout in netgame/saved/SavedGame.h) from a plain
// description, byte by byte and apart from the game's own writer: the
// fixtures of the saved-game tests (a file the reader must take, and the
// same file with one field made impossible) and a modder's small saves.
//
// It writes a game with no objects and no object templates: the players,
// the session's record, the map's rectangle and cell map, the objectives
// (records without units or templates) and their state, the effects of a new game, the view and music fields
// and a record for each computer player (its danger grid over the map's rectangle).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct SSavedGameFixture {
    struct SPlayer {
        int32_t id = 1;
        int32_t ownerId = 1;
        std::string name = "Player";
        std::string race;
        float colour[3] = {255.0f, 255.0f, 255.0f};
        uint8_t computer = 0;
        // A computer player's record: its difficulty, its danger grid's cells
        // (row by row; empty: all 0).
        uint32_t fileIndex = 0;
        std::vector<int8_t> dangerCells;
        int32_t team = -1;
        float resources = 0.0f;
        std::vector<int32_t> allies;
    };
    uint32_t gameType = 1;
    std::string mapFile = "Skerry";
    uint8_t fogOfWar = 1;
    int32_t maxPlayers = 8, maxUnits = 200, startResources = 3000;
    std::string briefingAnimation;
    int32_t nextOwnerId = 10, nextPlayerId = 10;
    uint32_t nextTeamId = 1;
    // The local player first.
    std::vector<SPlayer> players;
    // The map's rectangle: left, top, right, bottom.
    int32_t rect[4] = {-8, 8, 8, -8};
    uint32_t frameCounter = 0;
    int32_t objectIdCounter = 0;
    uint64_t gameTime = 0;
    float tickRate = 15.0f, gameSpeed = 1.0f;
    std::string music;
    uint32_t musicPosition = 0;
    // The mission's objectives (the scene block's objective records): none
    // names a unit or a template.
    struct SObjective {
        uint8_t active = 1;
        int32_t group = 1, kind = 5;
        uint64_t deadline = 0;
        int32_t count = 0, resources = 0, side = 0;
        uint8_t finished = 0;
        std::string text;
    };
    std::vector<SObjective> objectives;
    std::string campaign, mission;
};

// The file's bytes. Where a field begins is noted by name in offsets when
// given ("players", "session", "grid cells", "lists", "objectives",
// "effects", "computer players"): a test makes that field impossible.
std::vector<uint8_t> SavedGameFixture_Write(const SSavedGameFixture& fixture,
                                            std::vector<std::pair<std::string, size_t>>* offsets = nullptr);
