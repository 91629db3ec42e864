#!/usr/bin/env bash
# Checks of the source tree that the compiler does not make:
#  - every C++ source is formatted by the project's .clang-format;
#  - no library includes a header of a layer above it (so the world never
#    reaches the interface's or the game object's state);
#  - above world/, only the world's door is included: the headers at
#    world/'s top, never its inner family folders;
#  - the engine (platform, core, e3d, console, nwe) names no type of the game
#    (a class, struct or enum a game folder's header declares at its top);
#  - a console variable is bound only by its owner: a row's storage is the
#    registering object's own member (&m_...), a file's own static (&s_...)
#    or constant (&k...), or a pointer its owner hands out, never the
#    address of another object's field (&e->m_fog, &game->m_vars.x, or a
#    field reached through a reference member: &m_ui.m_x where m_ui is a
#    CInterface&);
#  - nothing above the engine reaches the game through a global: no game,
#    application or main window pointer and no process-wide stop flag
#    (g_pGame, g_pMainApp, g_pMainWindow, g_StopFlag, g_ShuttingDown:
#    the application owns its window and its stop flag and hands the game
#    its window), no printing, timing, progress or script call that
#    names no game, clock or stack to act on, no global progress stack or
#    random generator, and no global file table outside core/ (the game is
#    handed its table by the program and hands it on);
#  - given a build folder, the libraries above the engine keep no state of
#    their own in a file or a function (a static or namespace variable that
#    can be written): what lasts from call to call is a member of its owner;
#    a constant made once (named k...) is not state;
#  - every simulation source (world/, netgame/, ai/, the frame and matrix code
#    of e3d/) includes the lockstep guard first; world/ reaches no clock;
#  - no library links itself, a library of a layer above it, or one twice
#    (the layers are a strict order, so the links then form no cycle).
# Run by the test command (CTest test "tree_check"); exits non-zero with the
# offending files listed. The first argument names the tree to check
# (default: the one this script lives in); it must be a git work tree. The
# second, when given, names the build folder whose libraries are checked.
set -uo pipefail
build=""
if [ -n "${2:-}" ]; then
  build=$(cd "$2" && pwd) || exit 2
fi
cd "${1:-$(dirname "$0")/../..}" || exit 2
# The file lists come from git: outside a work tree nothing would be checked.
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "tree: $(pwd) is not a git work tree"
  exit 2
fi
status=0

# Layers, bottom to top. A folder may include its own headers and those of the
# folders listed for it, nothing else of the project; it may link the same
# folders' libraries, its own excepted.
declare -A allowed=(
  [platform]="platform"
  [core]="core platform"
  [e3d]="e3d core platform"
  [console]="console e3d core platform"
  [nwe]="nwe core platform"
  [world]="world console e3d nwe core platform"
  [netgame]="netgame world console e3d nwe core platform"
  [ai]="ai netgame world console e3d nwe core platform"
  [ui]="ui netgame world console e3d nwe core platform"
  [app]="app ui ai netgame world console e3d nwe core platform"
  [commands]="commands app ui ai netgame world console e3d nwe core platform"
  [launcher]="launcher core platform"
)
may_use() {  # may_use <library> <other>
  local a
  for a in ${allowed[$1]}; do [ "$a" = "$2" ] && return 0; done
  return 1
}

# Includes. A <Program>_main.cpp is a program, not part of its folder's
# library: programs link everything.
for dir in "${!allowed[@]}"; do
  [ -d "$dir" ] || continue
  while IFS=: read -r file line inc; do
    top=${inc%%/*}
    # Only folders of the project count; system headers never carry a prefix of ours.
    if [ -n "${allowed[$top]+x}" ] && ! may_use "$dir" "$top"; then
      echo "layer: $file:$line includes $inc ($dir may not reach $top)"
      status=1
    fi
  done < <(git grep --untracked -n -o -E '#include "[A-Za-z0-9_]+/[^"]*"' -- "$dir" ':!*_main.cpp' |
           sed -E 's/#include "([^"]*)"/\1/')
done

# The world's door. Above world/ only the door's headers at world/'s top
# are included (World.h, WorldCommands.h, WorldQuery.h, WorldRoles.h,
# WorldView.h, WorldEdit.h, WorldPlayers.h and the message layouts); the
# families inside (world/scene/, world/units/, ...) are the world's own, and
# a door header names them only by a forward declaration, so nothing reaches
# them through it. The session's players come through the door too (the
# players block, by id and by value).
while IFS=: read -r file line inc; do
  echo "door: $file:$line includes $inc (above world/, reach the world through its door at world/'s top)"
  status=1
done < <(git grep --untracked -n -o -E '#include "world/[A-Za-z0-9_]+/[^"]*"' \
           -- netgame ai ui app commands launcher 'world/*.h' ':!world/*/*' ':!*_main.cpp' |
         sed -E 's/#include "([^"]*)"/\1/')

# The lockstep guard: every simulation source includes core/Determinism.h
# before anything else: the world, the network game and the computer players
# (their services share files with the lockstep frame loop), and the frame
# tree and matrix code the world moves its objects with.
for file in $(git ls-files --cached --others --exclude-standard -- 'world/*.cpp' 'netgame/*.cpp' 'ai/*.cpp' \
                'e3d/Frame.cpp' 'e3d/E3DMath.cpp'); do
  [ -f "$file" ] || continue
  first=$(grep -m1 -E '^\s*#\s*include' "$file")
  if [ "$first" != '#include "core/Determinism.h"' ]; then
    echo "lockstep: $file does not include core/Determinism.h first"
    status=1
  fi
done

# No clock in the simulation: a result that depended on how fast a machine
# runs would differ between the machines of a network game. Game time comes
# from the world's clock role (Clock().GameTime(), TickStep()), which every
# machine advances by the same tick.
while IFS= read -r hit; do
  echo "lockstep: $hit reaches a clock (use the game time of the world's clock role)"
  status=1
done < <(git grep --untracked -n -E \
           '#include +[<"](chrono|ctime|time\.h|sys/time\.h|platform/sys/Clock\.h)[>"]|Sys_QueryPerformance|steady_clock|system_clock|clock_gettime' \
           -- 'world/*.cpp' 'world/*.h')

# The engine never names the game: no type that a game folder's header
# declares at its top level appears in an engine source, a forward
# declaration or a comment included (the interpreter's owner, for one, is an
# opaque context the game supplies). A name the engine defines itself (a
# game header's forward declaration of an engine type) is the engine's.
engine_paths=('platform/*.h' 'platform/*.cpp' 'core/*.h' 'core/*.cpp' 'e3d/*.h' 'e3d/*.cpp'
              'console/*.h' 'console/*.cpp' 'nwe/*.h' 'nwe/*.cpp')
type_names() {  # type_names <top-level only: 1|0> <pathspec...>: the types defined there
  local anchor='^\s*'
  [ "$1" = 1 ] && anchor='^'
  shift
  git grep --untracked -h -E "$anchor(class|struct|enum( class)?) +[A-Z][A-Za-z0-9_]+( final)? *([:{].*)?$" -- "$@" |
    sed -E 's/^\s*(class|struct|enum( class)?) +([A-Za-z0-9_]+).*/\3/' | sort -u
}
game_types=$(comm -23 <(type_names 1 'world/*.h' 'netgame/*.h' 'ai/*.h' 'ui/*.h' 'app/*.h' 'commands/*.h') \
                      <(type_names 0 "${engine_paths[@]}"))
if [ -n "$game_types" ]; then
  while IFS=: read -r file line name; do
    echo "engine: $file:$line names $name, a type of the game (the engine never names the game)"
    status=1
  done < <(git grep --untracked -n -o -w -E "$(paste -sd'|' <<< "$game_types")" -- "${engine_paths[@]}")
fi

# No globals above the engine. The game object hands each part what it
# needs (its printer, clock, progress stack, file table) when it makes it;
# a console command reaches them through its context. The printing,
# stopwatch, progress and script calls take the game, clock or stack they
# act on first: a call whose first argument is a text, or that has none, is
# the global form. The core's process-wide generator (Random01, RandomSigned
# and its seed) is the engine's: above it each owner draws from a stream of
# its own. A program file (<Program>_main.cpp) hands the core's file table to
# the application, so it may name it.
above_engine=('world/*' 'netgame/*' 'ai/*' 'ui/*' 'app/*' 'commands/*' 'launcher/*')
while IFS= read -r hit; do
  echo "global: $hit (take it from the game or the context you were handed)"
  status=1
done < <(git grep --untracked -n -E \
           '\b(g_pGame|g_pMainWindow|g_pMainApp|g_StopFlag|g_ShuttingDown|g_ProgressTop|g_VFS)\b|\b(Game_(Print|Printf|PrintColor|PrintAndRender|RunScript|SaveConfigFiles|FatalExit|MountRoot|MountPack|FileExists)|Stopwatch_(Start|Stop)|Progress_(Push|SetText|Step|Pop|SetRedrawHook))\( *(\)|"|[0-9])|(^|[^.>:A-Za-z0-9_ ]|\breturn) *(Random01|RandomSigned|GetRandomSeedState|SetRandomSeed)\(' \
           -- "${above_engine[@]}" ':!*_main.cpp')

# Console variables are bound by their owners. The storage argument of a
# variable's row (SCommandRow::Int, Float, Bool, String, CharArray,
# Variable) in the engine and the game is the registering object's member,
# a file's static or constant, or a pointer the owner hands out (a call);
# the address of a field reached through another object is refused, a
# reference member (Type& m_x; in the registering class) being another
# object too: the members are listed as Class:m_x from the headers.
ref_members=$(git ls-files --cached --others --exclude-standard -- "${engine_paths[@]}" \
                'world/*.h' 'netgame/*.h' 'ai/*.h' 'ui/*.h' 'app/*.h' 'commands/*.h' | grep -E '\.h$' |
              xargs -r perl -ne '
                $class = $2 if /^(class|struct) +(\w+)[^;]*$/;
                undef $class if /^};/;
                print "$class:$1\n" if $class && /^\s*(?:const\s+)?[A-Za-z_][\w:<>]*\s*&\s*(m_\w+)\s*;/;
              ' | sort -u | paste -sd' ')
while IFS= read -r hit; do
  echo "console: $hit (let the owner register the variable, or hand out its address)"
  status=1
done < <(git ls-files --cached --others --exclude-standard -- "${engine_paths[@]}" \
           'world/*' 'netgame/*' 'ai/*' 'ui/*' 'app/*' 'commands/*' | grep -E '\.(cpp|h)$' |
         REF_MEMBERS="$ref_members" xargs -r perl -0777 -ne '
           my %ref = map { $_ => 1 } split / /, ($ENV{REF_MEMBERS} // "");
           my $own = qr/&(?:m_|s_|k)\w*(?:\[[^\]]*\])*(?:\.\w+(?:\[[^\]]*\])*)*/;
           while (/SCommandRow::(Int|Float|Bool|String|CharArray|Variable)\(/g) {
             my ($kind, $at, $pos) = ($1, $-[0], $+[0]);
             # The arguments at the top level of the call.
             my ($depth, @args, $arg) = (0);
             for my $c (split //, substr($_, $pos, 600)) {
               last if $c eq ")" && $depth == 0;
               if ($c eq "," && $depth == 0) { push @args, $arg; $arg = ""; next; }
               $depth++ if $c eq "(";
               $depth-- if $c eq ")";
               $arg .= $c;
             }
             push @args, $arg;
             (my $storage = $args[$kind eq "Variable" ? 2 : 1] // "") =~ s/\s+//g;
             (my $name = $args[0]) =~ s/^\s+|\s+$//g;
             # The own member, static or constant (not a field reached through
             # a reference member); a pointer handed out.
             my ($through) = $storage =~ /^(?:const_cast<[^>]*>\()?&(m_\w+)\./;
             # The class whose method registers the row.
             my ($class) = substr($_, 0, $at) =~ /.*^[A-Za-z][^\n]*?\b(\w+)::~?\w+\s*\(/ms;
             $through = undef unless $through && $class && $ref{"$class:$through"};
             next if !$through &&
                     ($storage =~ /^(?:$own|const_cast<[^>]*>\($own\))$/ || $storage !~ /&/);
             my $line = 1 + (substr($_, 0, $at) =~ tr/\n//);
             print "$ARGV:$line binds $name to $storage, a field of another object\n";
           }')

# Links. Each library's dependencies are declared once, as
# set(TESSARAK_DEPS_<library> <libraries below it>) in cmake/Tessarak.cmake;
# a target_link_libraries of one library on another anywhere else is checked
# the same way.
links=$(
  { grep -hE '^\s*set\(TESSARAK_DEPS_[a-z0-9_]+' cmake/*.cmake 2>/dev/null |
      sed -E 's/^\s*set\(TESSARAK_DEPS_([a-z0-9_]+)\s*([^)]*)\).*/\1 \2/'
    git ls-files --cached --others --exclude-standard -- 'CMakeLists.txt' '*/CMakeLists.txt' '*.cmake' |
      xargs -r grep -hE '^\s*target_link_libraries\(\s*[a-z0-9_]+\s' |
      sed -E 's/^\s*target_link_libraries\(\s*([a-z0-9_]+)\s+([^)]*)\).*/\1 \2/'
  } | awk '{ out = $1; for (i = 2; i <= NF; ++i) if ($i !~ /^(PUBLIC|PRIVATE|INTERFACE)$/) out = out " " $i; print out }'
)
while read -r lib deps; do
  [ -n "${allowed[$lib]+x}" ] || continue
  declare -A seen=()
  for dep in $deps; do
    [ -n "${allowed[$dep]+x}" ] || continue
    if [ "$dep" = "$lib" ] || ! may_use "$lib" "$dep"; then
      echo "link: $lib links $dep ($lib may not reach $dep)"
      status=1
    elif [ -n "${seen[$dep]+x}" ]; then
      echo "link: $lib links $dep twice"
      status=1
    fi
    seen[$dep]=1
  done
  unset seen
done <<< "$links"
if git grep --untracked -q -E 'LINK_INTERFACE_MULTIPLICITY' -- 'CMakeLists.txt' '*/CMakeLists.txt' '*.cmake'; then
  echo "link: LINK_INTERFACE_MULTIPLICITY lets the linker resolve cycles between libraries; declare the layers instead"
  status=1
fi
# No state in a file or a function above the engine, read from the built
# libraries: a variable the compiler put in writable storage (.data, .bss and
# their kin, not the read-only-after-relocation .data.rel.ro) is state kept
# from call to call. The exceptions are the compiler's own (guard variables,
# the exception personality's reference) and constants made once at their
# first use (a static const of a class type lands in .bss), which the
# project names k...
if [ -n "$build" ]; then
  checked=0
  for lib in world netgame ai ui app commands launcher; do
    archive="$build/lib$lib.a"
    [ -f "$archive" ] || continue
    checked=$((checked + 1))
    while IFS=$'\t' read -r member name; do
      echo "state: $lib/$member keeps $name (make it a member of its owner)"
      status=1
    done < <(objdump -t "$archive" | awk '
        /file format/ { member = $1; sub(/:$/, "", member); sub(/\.o$/, "", member); next }
        / O / {
          for (i = 1; i <= NF; ++i) if ($i == "O") break
          section = $(i + 1)
          if (section !~ /^\.(data|bss|tdata|tbss)/ || section ~ /^\.data\.rel\.ro/) next
          name = $NF
          if (name ~ /^_ZGV/ || name ~ /^DW\.ref\./) next
          print member "\t" name
        }' | while IFS=$'\t' read -r member mangled; do
          name=$(c++filt -- "$mangled")
          last=${name##*::}
          [[ "$last" =~ ^k[A-Z] ]] && continue
          printf '%s\t%s\n' "$member" "$name"
        done)
  done
  if [ "$checked" -eq 0 ]; then
    echo "state: no library of the game in $build"
    status=1
  fi
fi

# Format.
if command -v clang-format >/dev/null; then
  unformatted=$(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' |
                xargs -r clang-format --dry-run 2>&1 | grep -oE '^[^:]+:[0-9]+:[0-9]+: warning' | cut -d: -f1 | sort -u)
  if [ -n "$unformatted" ]; then
    echo "format: these files differ from .clang-format (run clang-format -i on them):"
    printf '  %s\n' $unformatted
    status=1
  fi
else
  echo "format: clang-format not found"
  status=1
fi
exit $status
