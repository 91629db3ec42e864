/*
 * Keeps a case-insensitive table of file entries drawn from loose disk files and from pack files.
 * Each entry is hashed into one of 2048 chained buckets, kept in a creation-order list and hung
 * under folder entries built from its path. Each entry has a CVFSPack container: one per loose
 * file, one per mounted pack, and entries opened for reading share its handle through a use count.
 * Lookups fold case and slashes both in the hash and in the text compare, so "Data/A.TXT" and
 * "data\a.txt" are one name. The adding calls look a name up before creating it, so the first
 * source of a name wins. WritePack turns the table back into pack bytes.
 */
#include "core/VFSTable.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/CRC32.h"
#include "core/LittleEndian.h"
#include "platform/sys/Path.h"

// The table VFS_Find falls back to; as a global it is destroyed at program exit, and every entry
// and pack goes with it.
CVFSTable g_VFS;

// A null table selects g_VFS; a null path yields null through Find.
SVFSEntry* VFS_Find(const char* path, CVFSTable* table) {
    return (table ? table : &g_VFS)->Find(path);
}

namespace {

// Folds one byte: ASCII capitals become lower case and '/' becomes '\\'. Every other byte passes
// through unchanged, including bytes of 0x80 and above, so only ASCII letters compare without
// case.
inline char FoldPathChar(char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    return c == '/' ? '\\' : c;
}

// Reads eight bytes of any alignment into a word in host byte order; memcpy avoids an unaligned or
// aliasing load.
inline uint64_t Load64(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// FoldPathChar on eight bytes at once: 'A'-'Z' gain 0x20, '/' becomes '\\'.
// Bytes of 0x80 and above are left alone, as the byte-wise fold does.
inline uint64_t FoldWord(uint64_t x) {
    // Worked byte: 'M' (0x4D) gives 0x4D+0x3F=0x8C in ge and 0x4D+0x25=0x72 in gt, so only ge has
    // the high bit, upper gets 0x80, and the shift by two adds 0x20 to make 'm' (0x6D). Masking to
    // seven bits first keeps every sum below 0x100, so no carry leaks into the next byte.
    const uint64_t ones = 0x0101010101010101ull, high = 0x8080808080808080ull, low7 = 0x7F7F7F7F7F7F7F7Full;
    uint64_t x7 = x & low7;
    uint64_t ge = x7 + (0x80 - 'A') * ones;      // high bit set where byte >= 'A'
    uint64_t gt = x7 + (0x80 - 'Z' - 1) * ones;  // high bit set where byte > 'Z'
    uint64_t upper = (ge ^ gt) & ~x & high;
    x |= upper >> 2;
    // t is zero exactly in the bytes that held '/'. The zero-byte test marks those bytes with
    // 0x80; shifting that to 0x01 and multiplying by 0x73 ('/' xor '\\') turns each marked byte
    // into a backslash without carries.
    uint64_t t = x ^ ('/' * ones);
    uint64_t zero = ~(((t & low7) + low7) | t | low7);  // 0x80 where the byte was '/'
    return x ^ ((zero >> 7) * ('/' ^ '\\'));
}

// Compares n bytes of two paths under the fold, eight at a time while eight remain and then byte
// by byte; both pointers must have n readable bytes, and a zero byte inside the range is compared
// like any other.
bool SamePathN(const char* a, const char* b, size_t n) {
    for (; n >= 8; n -= 8, a += 8, b += 8)
        if (FoldWord(Load64(a)) != FoldWord(Load64(b))) return false;
    for (; n; --n, ++a, ++b)
        if (FoldPathChar(*a) != FoldPathChar(*b)) return false;
    return true;
}

}  // namespace

// --- SVFSEntry ---------------------------------------------------------------

SVFSEntry::SVFSEntry(CVFSTable* owner, CVFSPack* pack, const char* entryPath, uint32_t offset, uint32_t bytes)
    : path(entryPath), dataOffset(offset), size(bytes), container(pack), table(owner) {
    // Appends the entry to the table's creation-order list and counts it. The initializer list has
    // already set path, which LinkBucket needs because it hashes the path.
    prev = table->m_last;
    if (prev)
        prev->next = this;
    else
        table->m_first = this;
    table->m_last = this;
    ++table->m_count;
    LinkBucket(true);
}

// Each child's destructor detaches itself through SetParent(nullptr), so firstChild moves on and
// the loop deletes the whole subtree. Only then does this entry leave its parent, the table list,
// the count and its bucket.
SVFSEntry::~SVFSEntry() {
    while (firstChild) delete firstChild;
    SetParent(nullptr);
    if (prev)
        prev->next = next;
    else
        table->m_first = next;
    if (next)
        next->prev = prev;
    else
        table->m_last = prev;
    --table->m_count;
    LinkBucket(false);
}

// Detaches from any current parent first, patching the parent's first or last child when this
// entry sat at an end, so a move never leaves the entry in two child lists; a null parent only
// detaches.
void SVFSEntry::SetParent(SVFSEntry* newParent) {
    if (parent) {
        if (prevSibling)
            prevSibling->nextSibling = nextSibling;
        else
            parent->firstChild = nextSibling;
        if (nextSibling)
            nextSibling->prevSibling = prevSibling;
        else
            parent->lastChild = prevSibling;
        prevSibling = nextSibling = nullptr;
        parent = nullptr;
    }
    if (newParent) {
        // Newest first: a folder lists its children in reverse order of linking.
        parent = newParent;
        nextSibling = newParent->firstChild;
        if (nextSibling)
            nextSibling->prevSibling = this;
        else
            newParent->lastChild = this;
        newParent->firstChild = this;
    }
}

// bucket points at the head slot itself, so unlinking needs no rehash. Relinking always rehashes
// from the current path, so after a path change LinkBucket(true) files the entry where Find will
// look. Example: a hash of 0x12345678 masks to 0x678, bucket 1656, and the entry becomes that
// chain's head.
void SVFSEntry::LinkBucket(bool link) {
    if (bucket) {
        if (bucketPrev)
            bucketPrev->bucketNext = bucketNext;
        else
            *bucket = bucketNext;
        if (bucketNext) bucketNext->bucketPrev = bucketPrev;
        bucket = nullptr;
        bucketNext = bucketPrev = nullptr;
    }
    if (link) {
        hash = CVFSTable::HashPath(path.GetText());
        bucket = &table->m_buckets[hash & CVFSTable::kBucketMask];
        bucketNext = *bucket;
        if (bucketNext) bucketNext->bucketPrev = this;
        *bucket = this;
    }
}

// --- CVFSPack ----------------------------------------------------------------

CVFSPack::CVFSPack(CVFSTable* owner, const char* name, bool isMounted)
    : table(owner), mounted(isMounted ? 1 : 0), fileName(name) {
    // Appends to the table's pack list. A mounted pack opens its handle now and counts itself as a
    // user. A loose-file pack starts closed with no users.
    prev = table->m_lastPack;
    if (prev)
        prev->next = this;
    else
        table->m_firstPack = this;
    table->m_lastPack = this;
    if (mounted) {
        // A mounted pack keeps its handle for the life of the table.
        handle = Sys_OpenRead(fileName.GetText());
        if (handle != -1) useCount = 1;
    }
}

// Unlinks from the pack list and closes the handle. Entries that point at this pack are not
// touched, so they must be gone first, as the table's destructor arranges.
CVFSPack::~CVFSPack() {
    if (prev)
        prev->next = next;
    else
        table->m_firstPack = next;
    if (next)
        next->prev = prev;
    else
        table->m_lastPack = prev;
    Sys_CloseFile(handle);
}

// An open handle is reused as it stands, so a loose file's size is refreshed only when its handle
// is opened anew. Example: a 5,000,000,000-byte file clamps to 0xFFFFFFFF, and a size of 0 or
// below gives 0.
bool CVFSPack::OpenShared(SVFSEntry* entry) {
    if (handle != -1) return true;
    handle = Sys_OpenRead(fileName.GetText());
    if (handle == -1) return false;
    // A loose file may have changed on the disk since the table last saw it:
    // its size is the file's as it is now.
    if (!mounted) {
        const int64_t size = Sys_FileSize(handle);
        entry->size = size > 0 ? uint32_t(std::min<int64_t>(size, 0xFFFFFFFFll)) : 0;
    }
    return true;
}

// Only a successful open counts a user, so each true return must be paired with one Release.
bool CVFSPack::SeekForEntry(SVFSEntry* entry) {
    if (!OpenShared(entry)) return false;
    ++useCount;
    return true;
}

// Clamps at zero, so an extra Release cannot drive the count negative. Only loose-file packs close
// here; a mounted pack keeps its handle until it is destroyed.
void CVFSPack::Release() {
    if (--useCount <= 0) {
        useCount = 0;
        if (!mounted && handle != -1) {
            Sys_CloseFile(handle);
            handle = -1;
        }
    }
}

// Each call opens a new handle that the caller must close; the shared handle is left alone.
int CVFSPack::OpenRead() {
    return Sys_OpenRead(fileName.GetText());
}

// Mounted packs refuse write and append handles, so their bytes cannot be changed through the
// container.
int CVFSPack::OpenWrite() {
    return mounted ? -1 : Sys_OpenWrite(fileName.GetText());
}

int CVFSPack::OpenAppend() {
    return mounted ? -1 : Sys_OpenAppend(fileName.GetText());
}

// --- CVFSTable ---------------------------------------------------------------

CVFSTable::~CVFSTable() {
    while (m_first) delete m_first;
    while (m_firstPack) delete m_firstPack;
}

// Measures with strlen, so the path must be zero-terminated; Find uses the two-argument form to
// reuse the length it has already measured.
uint32_t CVFSTable::HashPath(const char* path) {
    return HashPath(path, std::strlen(path));
}

// Starts from 0xFFFFFFFF and inverts at the end, as CRC-32 does. The word loop feeds eight folded
// bytes through the eight slice tables, and the byte loop takes the last zero to seven. Example: a
// 21-byte path takes two word steps and five byte steps. Folding before hashing gives "A/B" and
// "a\\b" the same hash, as Find's folded compare requires.
uint32_t CVFSTable::HashPath(const char* path, size_t n) {
    // The CRC-32 of the folded path, eight folded bytes per step.
    const uint32_t *t0 = CRC32_Table(0), *t1 = CRC32_Table(1), *t2 = CRC32_Table(2), *t3 = CRC32_Table(3);
    const uint32_t *t4 = CRC32_Table(4), *t5 = CRC32_Table(5), *t6 = CRC32_Table(6), *t7 = CRC32_Table(7);
    const char* p = path;
    uint32_t crc = 0xFFFFFFFFu;
    for (; n >= 8; n -= 8, p += 8) {
        uint64_t w = FoldWord(Load64(p));
        uint32_t a = crc ^ static_cast<uint32_t>(w), b = static_cast<uint32_t>(w >> 32);
        crc = t7[a & 0xFF] ^ t6[(a >> 8) & 0xFF] ^ t5[(a >> 16) & 0xFF] ^ t4[a >> 24] ^ t3[b & 0xFF] ^
              t2[(b >> 8) & 0xFF] ^ t1[(b >> 16) & 0xFF] ^ t0[b >> 24];
    }
    for (; n; --n, ++p) crc = (crc >> 8) ^ t0[(crc ^ static_cast<unsigned char>(FoldPathChar(*p))) & 0xFF];
    return ~crc;
}

// A null folder only clears the flag and leaves the old text in m_root, which GetRoot still
// returns. The root affects only the names MountPack builds after it is set.
void CVFSTable::SetRoot(const char* folder) {
    if (!folder) {
        m_rootSet = 0;
        return;
    }
    m_root.Assign(folder);
    m_rootSet = 1;
}

// Bucket candidates are screened first by full hash, then by length, before the folded text
// compare, so most non-matches cost no byte comparison. The chain is walked from its newest entry,
// and lengths beyond 32 bits are refused.
SVFSEntry* CVFSTable::Find(const char* path) {
    if (!path) return nullptr;
    size_t n = std::strlen(path);
    if (n > 0xFFFFFFFFu) return nullptr;
    const uint32_t hash = HashPath(path, n);
    for (SVFSEntry* e = m_buckets[hash & kBucketMask]; e; e = e->bucketNext)
        if (e->hash == hash && std::strlen(e->path.GetText()) == n && SamePathN(e->path.GetText(), path, n))
            return e;
    return nullptr;
}

// An unknown name gets its own closed loose-file pack and a zero-size entry; unlike AddDiskEntry,
// no folder entries are built for it.
SVFSEntry* CVFSTable::AddEntry(const char* path) {
    if (SVFSEntry* e = Find(path)) return e;
    CVFSPack* pack = new CVFSPack(this, path, false);
    return new SVFSEntry(this, pack, path, 0, 0);
}

// The file is opened only to learn its size and is closed at once; a file that cannot be opened
// adds nothing and returns null.
SVFSEntry* CVFSTable::AddDiskFile(const char* path) {
    if (SVFSEntry* e = Find(path)) return e;
    int h = Sys_OpenRead(path);
    if (h == -1) return nullptr;
    int64_t size = Sys_FileSize(h);
    Sys_CloseFile(h);
    return AddDiskEntry(path, size);
}

// Adds without looking the name up, so callers check Find first. Example: a size of 4,294,967,296
// is refused and 4,294,967,295 fits. AddPathDirs then hangs the entry under its folder entries.
SVFSEntry* CVFSTable::AddDiskEntry(const char* path, int64_t size) {
    if (size < 0 || size > 0xFFFFFFFFll) return nullptr;  // sizes are 32-bit
    CVFSPack* pack = new CVFSPack(this, path, false);
    SVFSEntry* e = new SVFSEntry(this, pack, path, 0, static_cast<uint32_t>(size));
    AddPathDirs(e);
    return e;
}

// Everything in a folder, sorted as the Windows search lists it.
static bool ListFolder(const char* folder, std::string& base, std::vector<SSysFindData>& found) {
    // A null folder lists "\\*.*" from an empty base; base is handed back so callers join names
    // onto the same prefix.
    base = folder ? folder : "";
    return Sys_FindFiles((base + "\\*.*").c_str(), found);
}

// Walks depth-first in listing order. Unreadable files are skipped, and a name already in the
// table keeps its first entry.
void CVFSTable::AddFolderTree(const char* folder) {
    std::string base;
    std::vector<SSysFindData> found;
    if (!ListFolder(folder, base, found)) return;
    for (const auto& f : found) {
        std::string full = base + "\\" + f.name;
        if (f.isFolder) {
            if (!f.isLink) AddFolderTree(full.c_str());  // a linked folder could loop
        } else if (f.readable && !Find(full.c_str())) {
            // The listing knows the size already: no file is opened here.
            AddDiskEntry(full.c_str(), static_cast<int64_t>(f.size));
        }
    }
}

// Searches for the terminator within 260 bytes, or within avail when that is smaller. Example:
// avail 10 over "ab", a zero and more bytes returns 3 and copies "ab" with its zero. A
// 260-character name has no terminator within 260 bytes and returns -1.
int CVFSTable::ReadName(const char* data, int64_t avail, char* name) {
    int64_t chunk = avail < kMaxNameLength + 1 ? avail : kMaxNameLength + 1;
    if (chunk <= 0) return -1;
    const void* zero = std::memchr(data, 0, static_cast<size_t>(chunk));
    if (!zero) return -1;
    int len = static_cast<int>(static_cast<const char*>(zero) - data);
    std::memcpy(name, data, static_cast<size_t>(len) + 1);
    return len + 1;
}

// The directory is read and checked through a temporary FILE before the pack is registered, so a
// pack that fails a check leaves no trace. Only after that does the CVFSPack open its own lasting
// handle.
bool CVFSTable::MountPack(const char* path, int64_t base, int64_t length) {
    if (!path || base < 0) return false;
    FILE* f = Sys_FOpen(path, "rb");
    if (!f) return false;
    bool ok = false;
    std::vector<char> dir;
    int64_t end = 0, dirOff = 0;
    do {
        if (fseeko(f, 0, SEEK_END) != 0) break;
        int64_t fileSize = ftello(f);
        // Example: base 0 with length -1 over a 100-byte file gives end 100; base 40 with length
        // 60 also gives end 100, for a pack sitting at the file's tail.
        end = length >= 0 ? base + length : fileSize;
        // The smallest pack is an empty directory: a count and the offset.
        if (end > fileSize || end - base < 8) break;
        unsigned char word[4];
        if (fseeko(f, end - 4, SEEK_SET) != 0 || std::fread(word, 1, 4, f) != 4) break;
        dirOff = LE_LoadU32(word);
        // dirOff counts from base, so the directory runs from base + dirOff up to the offset word.
        // Example: end - base of 100 and dirOff 60 leave 36 directory bytes; a dirOff above 92
        // leaves fewer than 4 and refuses the pack.
        int64_t dirBytes = (end - base) - 4 - dirOff;
        if (dirBytes < 4 || dirBytes > kMaxDirectoryBytes) break;  // outside the pack, or no directory
        dir.resize(static_cast<size_t>(dirBytes));
        if (fseeko(f, base + dirOff, SEEK_SET) != 0 || std::fread(dir.data(), 1, dir.size(), f) != dir.size())
            break;
        ok = true;
    } while (false);
    std::fclose(f);
    if (!ok) return false;

    // A pack that cannot keep a handle is unlinked again and reported as a failure.
    CVFSPack* pack = new CVFSPack(this, path, true);
    if (pack->handle == -1) {
        delete pack;
        return false;
    }
    pack->end = static_cast<uint64_t>(end);
    const unsigned char* d = reinterpret_cast<const unsigned char*>(dir.data());
    // The member count is the first four directory bytes; the check that dirBytes is at least 4
    // guarantees they exist.
    uint32_t count = LE_LoadU32(d);
    int64_t pos = 4;
    const int64_t avail = static_cast<int64_t>(dir.size());
    char name[kMaxNameLength + 1];
    std::string full;
    // Each member takes at least nine bytes, so a count that cannot fit ends
    // with the bytes, not with a four-billion-step loop.
    for (uint32_t i = 0; i < count && pos < avail; ++i) {
        int used = ReadName(dir.data() + pos, avail - pos, name);
        // A name that runs off the directory, or lacks its eight offset and size bytes, ends the
        // parse, since later members cannot be located without it. The checks below on a single
        // member only skip that member.
        if (used < 0 || pos + used + 8 > avail) break;
        pos += used;
        uint32_t offset = LE_LoadU32(d + pos);
        uint32_t size = LE_LoadU32(d + pos + 4);
        pos += 8;
        if (!name[0]) continue;
        // Member data occupies [0, dirOff) from the pack's start. Example: with dirOff 60, offset
        // 50 and size 10 fit, while size 11 skips the member.
        if (static_cast<uint64_t>(offset) + size > static_cast<uint64_t>(dirOff))
            continue;  // outside the data
        // dataOffset stores base + offset in 32 bits, so a member lying past 4 GiB - 1 in the file
        // is skipped.
        if (static_cast<uint64_t>(base) + offset > 0xFFFFFFFFull) continue;
        // With a root set, member names become root + "\\" + name, the same form AddFolderTree
        // gives files under that folder.
        if (m_rootSet) {
            full = m_root.GetText();
            full += '\\';
            full += name;
        } else {
            full = name;
        }
        if (Find(full.c_str())) continue;  // the earlier entry of a name wins
        SVFSEntry* e = new SVFSEntry(this, pack, full.c_str(), static_cast<uint32_t>(base + offset), size);
        AddPathDirs(e);
    }
    // The pack stays mounted and true is returned even when no member passed the checks.
    return true;
}

// The text after the last dot must be exactly "box", so the compare is case-sensitive. Each pack
// is mounted whole, in listing order, so an earlier-listed pack wins a shared name.
void CVFSTable::MountPacksInFolder(const char* folder) {
    std::string base;
    std::vector<SSysFindData> found;
    if (!ListFolder(folder, base, found)) return;
    for (const auto& f : found) {
        if (f.isFolder) continue;
        size_t dot = f.name.rfind('.');
        if (dot == std::string::npos || f.name.compare(dot + 1, std::string::npos, "box") != 0) continue;
        MountPack((base + "\\" + f.name).c_str(), 0, -1);
    }
}

bool CVFSTable::WritePack(const char* path) {
    // Member data first, then the directory built beside it in memory. The
    // pack is written to a temporary file beside the old one and renamed over
    // it once whole, as every other write of ours: a failure or a crash
    // midway leaves the old pack as it was, and members may be read from the
    // very pack that is being replaced.
    std::string tempPath, finalPath;
    int out = Sys_BeginReplace(path, tempPath, finalPath);
    if (out < 0) return false;
    std::string pending;
    // put collects output and writes it once 64 KiB or more are pending, returning false on a
    // short write; a remainder under 64 KiB is flushed after the tail.
    auto put = [&](const char* data, size_t n) {
        pending.append(data, n);
        if (pending.size() < 65536) return true;
        bool written = Sys_WriteFile(out, pending.data(), static_cast<int64_t>(pending.size())) ==
                       static_cast<int64_t>(pending.size());
        pending.clear();
        return written;
    };
    std::vector<char> buf(65536);
    std::string directory;
    uint32_t count = 0;
    uint64_t running = 0;
    bool ok = true;
    // Members go in creation order, folders skipped. Any unusable file entry fails the whole pack
    // rather than being left out, so the directory always matches the data.
    for (SVFSEntry* e = m_first; e && ok; e = e->next) {
        if (e->isFolder) continue;
        size_t nameLen = std::strlen(e->path.GetText());
        // running counts the data bytes written so far and becomes each member's offset; a total
        // beyond 32 bits cannot be expressed in the layout.
        if (!e->container || nameLen == 0 || nameLen > static_cast<size_t>(kMaxNameLength) ||
            running + e->size > 0xFFFFFFFFull) {
            ok = false;
            break;
        }
        // The container's shared handle is used when it is open; otherwise a private handle is
        // opened and closed after the copy.
        int h = e->container->handle;
        bool own = (h == -1);
        if (own) h = e->container->OpenRead();
        if (h == -1 && e->size > 0) {
            ok = false;
            break;
        }
        // Copies in chunks of up to 64 KiB, and a short read fails the pack. Example: a
        // 150,000-byte member reads 65,536, 65,536 and 18,928 bytes.
        for (uint32_t done = 0; done < e->size && ok;) {
            uint32_t chunk = e->size - done < buf.size() ? e->size - done : static_cast<uint32_t>(buf.size());
            int64_t got = Sys_ReadAt(h, static_cast<int64_t>(e->dataOffset) + done, buf.data(), chunk);
            ok = got == chunk && put(buf.data(), chunk);
            done += chunk;
        }
        if (own) Sys_CloseFile(h);
        // The stored name keeps its terminator and is followed by offset and size, as the
        // directory layout requires.
        directory.append(e->path.GetText(), nameLen + 1);
        LE_PutU32(directory, static_cast<uint32_t>(running));
        LE_PutU32(directory, e->size);
        running += e->size;
        ++count;
    }
    // The tail holds the count, the directory, then the directory offset, which equals running
    // because the data fills [0, running). Example: members of 10 and 20 bytes get offsets 0 and
    // 10, and the last word is 30.
    if (ok) {
        std::string tail;
        LE_PutU32(tail, count);
        tail += directory;
        LE_PutU32(tail, static_cast<uint32_t>(running));
        ok = put(tail.data(), tail.size()) &&
             (pending.empty() || Sys_WriteFile(out, pending.data(), static_cast<int64_t>(pending.size())) ==
                                     static_cast<int64_t>(pending.size()));
    }
    if (!ok) {
        Sys_AbortReplace(out, tempPath);
        return false;
    }
    return Sys_CommitReplace(out, tempPath, finalPath);
}

// Refuses null entries, folders, container-less entries and an entry already open, so an entry has
// at most one reader at a time; readPos restarts at zero on each open.
bool CVFSTable::OpenEntry(SVFSEntry* entry) {
    if (!entry || entry->isOpen || entry->isFolder || !entry->container) return false;
    if (!entry->container->SeekForEntry(entry)) return false;
    entry->readPos = 0;
    entry->isOpen = 1;
    return true;
}

// Releases the container only for an entry that was open, so closing twice, or closing an unopened
// entry, leaves the use count alone.
void CVFSTable::CloseEntry(SVFSEntry* entry) {
    if (!entry) return;
    if (entry->isOpen && entry->container) entry->container->Release();
    entry->isOpen = 0;
}

// The folder gets no container and size 0, and is not hung under a parent here; AddPathDirs does
// that as it climbs.
SVFSEntry* CVFSTable::NewFolder(const char* path) {
    SVFSEntry* e = new SVFSEntry(this, nullptr, path, 0, 0);
    e->isFolder = 1;
    return e;
}

// Climbs the path one separator at a time, finding or creating each folder and hanging the lower
// node under it. Example: "a\\b\\c.txt" goes under folder "a\\b", which goes under "a"; "a" has no
// separator and stays a top-level entry. A leading separator stops the climb before an empty name.
void CVFSTable::AddPathDirs(SVFSEntry* entry) {
    if (!entry) return;
    std::string p(entry->path.GetText());
    SVFSEntry* node = entry;
    for (;;) {
        size_t cut = p.find_last_of("\\/");
        if (cut == std::string::npos || cut == 0) break;
        p.resize(cut);
        SVFSEntry* folder = Find(p.c_str());
        if (!folder) folder = NewFolder(p.c_str());
        if (folder == node) break;
        // A link that is already correct is kept, because SetParent would move the node to the
        // front of its folder's children.
        if (node->parent != folder) node->SetParent(folder);
        node = folder;
    }
}
