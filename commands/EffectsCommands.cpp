/*
 * Console commands that define explosion types through the world's edit interface, plus one
 * command that scatters a star field, and the function that registers them all. Each command first
 * gets the edit interface through Effects and gives up when there is none. TypeArg checks that the
 * named type exists and is not locked, so an explosion must be made with Effect_Explo_Create
 * before any setter affects it. After Effect_Explo_Lock, every later setter on that type does
 * nothing. Registration enters the explosion rows, then one effect setting, then the star row,
 * then the remaining effect settings.
 */
#include "commands/EffectsCommands.h"

#include "app/Game.h"
#include "app/GameServices.h"
#include "app/view/GameView.h"
#include "commands/CommandArgs.h"
#include "commands/CommandContext.h"
#include "console/CommandInterpreter.h"
#include "console/CommandTable.h"
#include "e3d/Engine.h"
#include "e3d/Screen.h"
#include "ui/Interface.h"
#include "world/World.h"
#include "world/WorldEdit.h"

namespace {

CGame* Game(CConsoleCommand* record) {
    return GameOf(record);
}

// The world's edit interface, where the explosion types are defined.
CWorldEdit* Effects(CConsoleCommand* record) {
    // Null when there is no game or the game has no world. Every command below stops on null, so
    // none of them acts before a world exists.
    CGame* game = Game(record);
    return game && game->World() ? &game->World()->Edit() : nullptr;
}

// With no interpreter on the record the text is dropped without a trace.
void Print(CConsoleCommand* record, const char* text) {
    if (CCommandInterpreter* ip = record->GetInterpreter()) ip->Print(text);
}

// The name of the type the first argument names, when that type exists
// and is unlocked (with the console line for a missing one); false
// otherwise. needed: the arguments the command takes.
bool TypeArg(CConsoleCommand* record, SCommandArgs* args, int needed, char (&name)[256]) {
    // The checks run in this order, and only two of them print anything. No edit interface fails
    // silently. Too few arguments prints "To few arguments". A first argument that is not a string
    // fails silently. An undefined type prints its name. A locked type fails silently.
    CWorldEdit* effects = Effects(record);
    if (!effects) return false;
    if (!args || args->count < needed) {
        Print(record, "To few arguments");
        return false;
    }
    // The name is cut to fit 256 bytes including its terminator. A name longer than that is looked
    // up in its cut form.
    if (!args->arg[0].GetString(name, sizeof name)) return false;
    if (!effects->ExplosionDefined(name)) {
        if (CCommandInterpreter* ip = record->GetInterpreter())
            ip->Printf("Explosion is not created : %s", name);
        return false;
    }
    // A true result also guarantees that Effects(record) is not null and that count >= needed. The
    // callers rely on this when they read arg[1] and above and call through Effects(record)
    // without checking again.
    return !effects->ExplosionLocked(name);
}

void Cmd_Create(CConsoleCommand* record, SCommandArgs* args, CVFSFile*) {
    CWorldEdit* effects = Effects(record);
    if (!effects) return;
    // Unlike the setters, Create does not check whether the type already exists or is locked.
    // DefineExplosion gets the name as it stands.
    if (!args || args->count < 1) return Print(record, "To few arguments");
    char name[256];
    if (!args->arg[0].GetString(name, sizeof name)) return;
    effects->DefineExplosion(name);
}

void Cmd_SetMaterial(CConsoleCommand* record, SCommandArgs* args, CVFSFile*) {
    char type[256], name[256];
    // arg[1] is read only after TypeArg has confirmed at least two arguments, because the || stops
    // at the first failure.
    if (!TypeArg(record, args, 2, type) || !args->arg[1].GetString(name, sizeof name)) return;
    CGame* game = Game(record);
    CWorldEdit* effects = Effects(record);
    // The material comes from the projects' content screen first and from the game's screen
    // second. When neither screen exists, or no material has that name, a null material is passed
    // on.
    CE3DScreen* screen = CWorldEdit::ContentScreen(game ? game->Projects() : nullptr);
    if (!screen) screen = Game_Screen(game);
    effects->SetExplosionMaterial(type, screen ? screen->FindMaterialByName(name) : nullptr);
}

void Cmd_DebrisExplosion(CConsoleCommand* record, SCommandArgs* args, CVFSFile*) {
    char type[256], name[256];
    if (!TypeArg(record, args, 2, type) || !args->arg[1].GetString(name, sizeof name)) return;
    Effects(record)->SetExplosionDebris(type, name);
}

void Cmd_SetDescription(CConsoleCommand* record, SCommandArgs* args, CVFSFile*) {
    char type[256];
    CStrBuf text;
    // The description goes into a CStrBuf, so unlike the 256-byte names it has no fixed length
    // limit.
    if (TypeArg(record, args, 2, type) && args->arg[1].GetString(text))
        Effects(record)->SetExplosionDescription(type, text.GetText());
}

void Cmd_SetScale(CConsoleCommand* record, SCommandArgs* args, CVFSFile*) {
    char type[256];
    float s[3];
    // All three scale values must be numbers. If any one of them fails, the type keeps its old
    // scale and no line is printed.
    if (!TypeArg(record, args, 4, type) || !args->arg[1].GetFloat(s[0]) || !args->arg[2].GetFloat(s[1]) ||
        !args->arg[3].GetFloat(s[2]))
        return;
    Effects(record)->SetExplosionScale(type, s[0], s[1], s[2]);
}

void Cmd_SetShake(CConsoleCommand* record, SCommandArgs* args, CVFSFile*) {
    char type[256];
    float v;
    if (TypeArg(record, args, 2, type) && args->arg[1].GetFloat(v))
        Effects(record)->SetExplosionShake(type, v);
}

void Cmd_PolyBlowSpeed(CConsoleCommand* record, SCommandArgs* args, CVFSFile*) {
    char type[256];
    float v;
    if (TypeArg(record, args, 2, type) && args->arg[1].GetFloat(v))
        Effects(record)->SetExplosionPolyBlowSpeed(type, v);
}

// SetSound checks its arguments itself instead of using TypeArg. Too few arguments gives no
// console line, and a missing type prints "doesn't exist" rather than "is not created".
void Cmd_SetSound(CConsoleCommand* record, SCommandArgs* args, CVFSFile*) {
    // With the name alone nothing happens.
    if (!args || args->count < 2) return;
    CWorldEdit* effects = Effects(record);
    CGame* game = Game(record);
    char name[256], file[256];
    if (!effects || !game || !args->arg[0].GetString(name, sizeof name) ||
        !args->arg[1].GetString(file, sizeof file))
        return;
    if (!effects->ExplosionDefined(name)) {
        if (CCommandInterpreter* ip = record->GetInterpreter())
            ip->Printf("Explosion type doesn't exist : %s", name);
        return;
    }
    if (effects->ExplosionLocked(name)) return;
    // The file name is resolved below the game's "Units\Sounds" folder. For example, "boom.wav" is
    // passed as GetPath("Units\\Sounds", "boom.wav").
    effects->SetExplosionSound(name, game->GetPath("Units\\Sounds", file));
}

void Cmd_Lock(CConsoleCommand* record, SCommandArgs* args, CVFSFile*) {
    char type[256];
    // Once locked, the type fails TypeArg's last check. Every setter, Lock again, and AddObject
    // then return quietly for this name.
    if (TypeArg(record, args, 1, type)) Effects(record)->LockExplosion(type);
}

// The pressure wave of a destroyed object comes from its template's keys:
// the values are read and the type looked up, and nothing is kept.
void Cmd_SetPressureWave(CConsoleCommand* record, SCommandArgs* args, CVFSFile*) {
    char type[256];
    if (!TypeArg(record, args, 4, type)) return;
    float v;
    for (int i = 1; i < 4; ++i)
        if (!args->arg[i].GetFloat(v)) return;
}

// An object of a type: shown (9 arguments) or thrown (8).
void AddObject(CConsoleCommand* record, SCommandArgs* args, bool thrown) {
    // Shown objects need 9 arguments: the type, the object, four floats in args 2-5 and three ints
    // in args 6-8. Thrown objects need 8: the type, the object and six floats in args 2-7.
    CWorldEdit* effects = Effects(record);
    if (!effects) return;
    const int needed = thrown ? 8 : 9;
    if (!args || args->count < needed) {
        // When a shown object has too few arguments, the message names the type given as the first
        // argument, if there is one. Thrown objects get the plain message.
        if (thrown) return Print(record, "To few arguments");
        CCommandInterpreter* ip = record->GetInterpreter();
        if (ip && args && args->count > 0)
            ip->Printf("To few arguments in Explo_AddObject : %s", args->Text(0));
        else
            Print(record, "To few arguments in Explo_AddObject");
        return;
    }
    char name[256], object[256];
    float f[6] = {0, 0, 0, 0, 0, 0};
    int32_t flags[3] = {0, 0, 0};
    if (!args->arg[0].GetString(name, sizeof name) || !args->arg[1].GetString(object, sizeof object)) return;
    // Every number is parsed before the type is looked up. A bad number therefore returns
    // silently, even for a type that does not exist.
    for (int i = 0; i < (thrown ? 6 : 4); ++i)
        if (!args->arg[2 + i].GetFloat(f[i])) return;
    if (!thrown)
        for (int i = 0; i < 3; ++i)
            if (!args->arg[6 + i].GetInt(flags[i])) return;
    // This repeats TypeArg's existence and lock checks by hand, because AddObject needs its own
    // argument count and its own message.
    if (!effects->ExplosionDefined(name)) {
        if (CCommandInterpreter* ip = record->GetInterpreter())
            ip->Printf("Explosion is not created : %s", name);
        return;
    }
    if (effects->ExplosionLocked(name)) return;
    SExplosionObject o;
    o.thrown = thrown;
    o.size = f[0];
    o.sizeRange = f[1];
    o.time = f[2];
    o.timeRange = f[3];
    if (thrown) {
        o.speed = f[4];
        o.speedRange = f[5];
    } else {
        // randomPosition and top count as on only for values above 0, so -1 leaves them off.
        // keepHeading is on for any nonzero value, so -1 turns it on.
        o.randomPosition = flags[0] > 0;
        o.top = flags[1] > 0;
        o.keepHeading = flags[2] != 0;
    }
    bool found = false;
    // found tells whether the object name is known. Only an unknown object name gets the console
    // line.
    effects->AddExplosionObject(name, object, o, &found);
    if (!found)
        if (CCommandInterpreter* ip = record->GetInterpreter())
            ip->Printf("Object name does not exist : %s", object);
}

void Cmd_AddObject(CConsoleCommand* record, SCommandArgs* args, CVFSFile*) {
    AddObject(record, args, false);
}

void Cmd_AddThrowObject(CConsoleCommand* record, SCommandArgs* args, CVFSFile*) {
    AddObject(record, args, true);
}

// Effect_GenerateStars(EmitterName, NumStars, YLevel, YLevelRandom, Size,
// RandomSize, OverLap): the star field below and around the map. With fewer
// than seven arguments (none among them) "StarsSmall" at -20 (7 deep), size 3
// and no overlap; so too a name no emitter template has. A value that is no
// number keeps its default, and so does a star count below 0 (the template's
// own count).
void Cmd_GenerateStars(CConsoleCommand* record, SCommandArgs* args, CVFSFile* file) {
    // When a file is given, the command does nothing.
    CWorldEdit* effects = file ? nullptr : Effects(record);
    if (!effects) return;
    int32_t count = 0;
    float v[5] = {-20.0f, 7.0f, 3.0f, 0.0f, 0.0f};  // Y level and its range, size and its range, overlap
    // With fewer than seven arguments, the emitter name is passed as null and the defaults above
    // are used.
    const bool all = Args_Count(args) >= 7;
    if (all) {
        if (!Args_Int(args, 1, count) || count < 0) count = 0;
        for (int i = 0; i < 5; ++i) Args_Float(args, 2 + i, v[i]);
    }
    // v[0..4] go out as the Y level, its range, the size, its range and the overlap, matching
    // arguments 2-6.
    effects->GenerateStars(all ? args->Text(0) : nullptr, count, v[0], v[1], v[2], v[3], v[4]);
}

}  // namespace

void RegisterEffectsCommands(CCommandInterpreter* ip) {
    // These rows are entered in the order listed here.
    const SCommandRow functions[] = {
        SCommandRow::Function(
            "Effect_Explo_DebrisExplosion", Cmd_DebrisExplosion,
            "Used when creating explotions. Sets the debris explosion of the explosion type.",
            "Effect_Explo_DebrisExplosion(str ExplosionName, str DebrisExplosionName);"),
        SCommandRow::Function("Effect_Explo_SetSound", Cmd_SetSound,
                              "Used when creating explotions. Sets the sound of the explosion.",
                              "Effect_Explo_PolyBlowSpeed(str ExplosionName, str SoundFile);"),
        SCommandRow::Function("Effect_Explo_PolyBlowSpeed", Cmd_PolyBlowSpeed,
                              "Used when creating explotions. Sets the speed of the ploygon blow.",
                              "Effect_Explo_PolyBlowSpeed(str ExplosionName, float Speed);"),
        SCommandRow::Function("Effect_Explo_SetScale", Cmd_SetScale,
                              "Used when creating explotions. Sets the size of a exlposion.",
                              "Effect_Explo_SetScale(str ExplosionName, float x, float y, float z);"),
        SCommandRow::Function("Effect_Explo_SetShake", Cmd_SetShake,
                              "Used when creating explotions. Sets the amount of shake to add to the camera.",
                              "Explo_SetShake(str ExplosionName, float amount);"),
        SCommandRow::Function(
            "Effect_Explo_SetDescription", Cmd_SetDescription,
            "Used when creating explotions. Sets the description of the debris left behind.",
            "Effect_Explo_SetDescription(str ExplosionName, str Description);"),
        SCommandRow::Function(
            "Effect_Explo_SetMaterial", Cmd_SetMaterial,
            "Used when creating explotions. Sets the material on the debris that is left behind.",
            "Effect_Explo_SetMaterial(str ExplosionName, str MaterialName);"),
        SCommandRow::Function(
            "Effect_Explo_Create", Cmd_Create,
            "Used when creating explotions. Creates a new explosion type if not already created.",
            "Effect_Explo_Create(str ExplosionName);"),
        SCommandRow::Function(
            "Effect_Explo_AddObject", Cmd_AddObject,
            "Used when creating explotions. Adds a object to a explosion. The object can be a "
            "shockwave or a explosion.",
            "Effect_Explo_AddObject(str ExplosionName, str ObjectName, float Size, float "
            "RandomSize, float Time, float RandomTime, int UseRandomPosition, int Top);"),
        SCommandRow::Function(
            "Effect_Explo_AddThrowObject", Cmd_AddThrowObject,
            "Used when creating explotions. Adds a object to a explosion. This object will be "
            "fired away from the debris.",
            "Effect_Explo_AddThrowObject(str ExplosionName, str ObjectName, float Size, float "
            "RandomSize, float Time, float RandomTime, float Speed, float RandomSpeed);"),
        SCommandRow::Function(
            "Effect_Explo_Lock", Cmd_Lock,
            "Used when creating explotions. Locks the explosion so no more changes can be made.",
            "Effect_Explo_Lock(str ExplosionName);"),
        SCommandRow::Function("Effect_Explo_SetPressureWave", Cmd_SetPressureWave,
                              "Used when creating explotions. Defines how the pressure wave from the debris "
                              "should behave.",
                              "Effect_Explo_SetPressureWave(str ExplosionName, float DecreasingRate, float "
                              "SpreadingSpeed, float OriginPower);"),
    };
    CommandTable_Register(ip, functions);
    // The effect settings: the explosion manager's own; the star field's
    // command stands among them.
    CGame* game = GameOf(ip);
    // GameOf also takes the interpreter itself. Without a world, neither batch of effect settings
    // is registered, but both command tables still are.
    CWorld* world = game ? game->World() : nullptr;
    // Entered after the explosion rows and before the star row. The second settings batch follows
    // the star row.
    if (world) world->Edit().RegisterEffectSettings(ip, {"effect_polygonblow_amount"});
    const SCommandRow stars[] = {
        SCommandRow::Function(
            "Effect_GenerateStars", Cmd_GenerateStars, "Generates stars by using the emitter system.",
            "Effect_GenerateStars(str EmitterName, int NumStars, float YLevel, float YLevelRandom, "
            "float Size, float RandomSize, float OverLap);"),
    };
    CommandTable_Register(ip, stars);
    if (world)
        world->Edit().RegisterEffectSettings(
            ip, {"Effect_Particles", "Effect_PolygonBlow", "Effect_FogOfWar", "Effect_FogColorR",
                 "Effect_FogColorG", "Effect_FogColorB", "Effect_FogHalfColorR", "Effect_FogHalfColorG",
                 "Effect_FogHalfColorB", "Effect_LightOfGod", "Effect_LightOfGod_Height",
                 "Effect_LightOfGod_Range", "Effect_LightOfGod_Strength", "Effect_LightOfGod_Variation",
                 "Effect_LightOfGod_ColorR", "Effect_LightOfGod_ColorG", "Effect_LightOfGod_ColorB"});
}
