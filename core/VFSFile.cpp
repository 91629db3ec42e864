/*
 * Implements CVFSFile over three backings chosen when the file is opened: a memory block
 * (m_inMemory), a pack member read through the pack's shared handle with its position kept in the
 * entry's readPos (m_inPack), or a handle of the object's own. Read, Seek, Tell, GetSize and AtEnd
 * test them in that order. Writing always uses an own handle, either appending or going to a
 * temporary file from Sys_BeginReplace, which Close commits or aborts. Close also records the
 * written size in the entry.
 */
#include "core/VFSFile.h"

#include <locale.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/LittleEndian.h"
#include "platform/sys/Path.h"

namespace {

// Numbers in files are always read in the "C" locale.
locale_t CLocale() {
    // Made once on the first call and kept for the life of the program; strtol_l and strtof_l
    // below parse with it.
    static locale_t loc = newlocale(LC_ALL_MASK, "C", nullptr);
    return loc;
}

}  // namespace

CVFSFile::CVFSFile(const char* path, int mode, CVFSTable* table) {
    Open(path, mode, table);
}

CVFSFile::~CVFSFile() {
    Close();
}

bool CVFSFile::Open(const char* path, int mode, CVFSTable* table) {
    Close();
    m_table = table ? table : &g_VFS;
    m_write = 0;
    m_inPack = 0;
    if (!path || !*path) return false;
    SVFSEntry* e = m_table->Find(path);
    if (mode & kModeWrite) {
        m_write = 1;
        // A folder entry cannot be opened for writing.
        if (e && e->isFolder) return false;
        if (!e) e = m_table->AddEntry(path);
        bool reposition = false;
        // An entry with no container, or one inside a mounted pack, gets a container over its own
        // path with data at offset 0.
        if (!e->container || e->container->mounted) {
            // A pack member that gets written becomes a disk file of its path;
            // the pack itself is never written.
            if (e->isOpen && e->container) {
                // A member being read through the old pack is let go there. After the handle is
                // opened it is placed again in its new container, and it is marked not open if
                // that fails.
                e->container->Release();
                reposition = true;
            }
            e->container = new CVFSPack(m_table, path, false);
            e->dataOffset = 0;
        }
        // The replacing path fills m_tempPath and m_finalPath, which Close needs to commit the
        // write.
        if (mode & kModeAppend)
            m_handle = e->container->OpenAppend();
        else
            m_handle = Sys_BeginReplace(path, m_tempPath, m_finalPath);
        if (reposition && !e->container->SeekForEntry(e)) e->isOpen = 0;
        if (m_handle == -1) {
            // Clearing m_write and the temporary path leaves Close nothing to record or commit.
            // m_entry stays unset.
            m_write = 0;
            m_tempPath.clear();
            return false;
        }
        m_entry = e;
        return true;
    }
    if (!e) {
        if (!FileExists(path)) return false;
        int h = Sys_OpenRead(path);
        if (h == -1) return false;  // a folder, or a wildcard that matched
        int64_t size = Sys_FileSize(h);
        Sys_CloseFile(h);
        e = m_table->AddEntry(path);
        // Only the size is taken here. A size of 0, an error, or more than 4 GiB is recorded as 0.
        e->size = size > 0 && size <= 0xFFFFFFFFll ? static_cast<uint32_t>(size) : 0;
    }
    if (e->isFolder || !e->container) return false;
    // When the shared reader is free, this object reads through it and keeps its position in the
    // entry's readPos.
    if (m_table->OpenEntry(e)) {
        m_inPack = 1;
        m_entry = e;
        return true;
    }
    // The entry is being read by another file object: read it through a handle of our own.
    m_handle = e->container->OpenRead();
    if (m_handle == -1) return false;
    // Starts the own handle at the member's first byte, so Tell and Seek count from dataOffset.
    Sys_Seek(m_handle, e->dataOffset);
    m_entry = e;
    return true;
}

bool CVFSFile::OpenMemory(const void* data, uint32_t size) {
    Close();
    // A null block is accepted only when it is empty.
    if (!data && size) return false;
    m_inMemory = 1;
    m_memData = static_cast<const uint8_t*>(data);
    m_memSize = size;
    m_memPos = 0;
    return true;
}

bool CVFSFile::ReadWhole(uint32_t cap) {
    if (m_inMemory) return true;
    if (m_write || !IsOpen()) return false;
    const uint32_t size = GetSize(), pos = Tell();
    // A position past the size is refused, since the copy could not hold it.
    if (size > cap || pos > size) return false;
    // Not cleared first: the read fills every byte.
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size ? size : 1]);
    if (size && ReadAt(0, bytes.get(), size) != size) {
        // On a short read the old position is restored and the file stays as it was.
        Seek(pos);
        return false;
    }
    SVFSEntry* entry = m_entry;
    // Close clears m_entry, so the entry is saved before it and restored after.
    Close();
    m_owned = std::move(bytes);
    m_inMemory = 1;
    m_memData = m_owned.get();
    m_memSize = size;
    m_memPos = pos;
    m_entry = entry;  // still named by GetEntry; no longer held open
    return true;
}

bool CVFSFile::Close() {
    if (m_inMemory) {
        m_inMemory = 0;
        m_memData = nullptr;
        m_memSize = m_memPos = 0;
        m_owned.reset();
        m_entry = nullptr;
        return true;
    }
    bool ok = true;
    // The size is taken from the handle before it is closed and capped at 0xFFFFFFFF. A failed
    // write leaves the entry's size alone.
    if (m_write && m_entry && m_handle != -1 && !m_writeFailed) {
        int64_t size = Sys_FileSize(m_handle);
        if (size >= 0) m_entry->size = size <= 0xFFFFFFFFll ? static_cast<uint32_t>(size) : 0xFFFFFFFFu;
    }
    if (m_inPack && m_table) m_table->CloseEntry(m_entry);
    if (!m_tempPath.empty()) {
        if (m_writeFailed) {
            // A short write aborts the replacement, so the old file is kept and Close reports
            // false.
            Sys_AbortReplace(m_handle, m_tempPath);
            ok = false;
        } else {
            ok = Sys_CommitReplace(m_handle, m_tempPath, m_finalPath);
        }
        m_tempPath.clear();
        // Both calls were given the handle, and it is cleared so the common close below is handed
        // -1.
        m_handle = -1;
        // A shared handle still open on the replaced file would read the old data.
        CVFSPack* pack = m_entry ? m_entry->container : nullptr;
        if (ok && pack && !pack->mounted && pack->handle != -1) {
            Sys_CloseFile(pack->handle);
            // The shared handle is reopened only while readers still use it.
            pack->handle = pack->useCount > 0 ? pack->OpenRead() : -1;
        }
    } else if (m_write && m_writeFailed) {
        // A failed append also makes Close return false.
        ok = false;
    }
    Sys_CloseFile(m_handle);
    m_handle = -1;
    m_entry = nullptr;
    m_inPack = 0;
    m_write = 0;
    m_writeFailed = false;
    return ok;
}

uint32_t CVFSFile::OwnLimit() {
    // Only a reader with its own handle on a member of a mounted pack is limited; every other file
    // gets no limit.
    if (!m_entry || m_write || !m_entry->container || !m_entry->container->mounted) return 0xFFFFFFFFu;
    int64_t pos = Sys_Tell(m_handle) - static_cast<int64_t>(m_entry->dataOffset);
    // With dataOffset 1000, size 200 and the handle at 1150, pos is 150 and 50 bytes are left.
    if (pos < 0 || pos >= m_entry->size) return 0;
    return m_entry->size - static_cast<uint32_t>(pos);
}

uint32_t CVFSFile::Read(void* buf, uint32_t count) {
    m_lastCount = 0;
    // A null buffer or zero count still resets BytesRead to 0.
    if (!buf || count == 0) return 0;
    if (m_inMemory) {
        if (count > m_memSize - m_memPos) count = m_memSize - m_memPos;
        if (count) std::memcpy(buf, m_memData + m_memPos, count);
        m_memPos += count;
        m_lastCount = count;
        return count;
    }
    if (m_inPack) {
        SVFSEntry* e = m_entry;
        CVFSPack* pack = e->container;
        // Reading at an explicit offset dataOffset + readPos lets several entries share one pack
        // handle without depending on where that handle stands.
        if (!pack->OpenShared(e)) return 0;
        if (e->readPos >= e->size) return 0;
        if (count > e->size - e->readPos) count = e->size - e->readPos;
        int64_t got = Sys_ReadAt(pack->handle, static_cast<int64_t>(e->dataOffset) + e->readPos, buf, count);
        if (got <= 0) return 0;
        e->readPos += static_cast<uint32_t>(got);
        m_lastCount = static_cast<uint32_t>(got);
        return m_lastCount;
    }
    if (m_handle == -1) return 0;
    uint32_t limit = OwnLimit();
    // Keeps a read from running past the member into the rest of the pack.
    if (count > limit) count = limit;
    int64_t got = Sys_ReadFile(m_handle, buf, count);
    m_lastCount = got > 0 ? static_cast<uint32_t>(got) : 0;
    return m_lastCount;
}

uint32_t CVFSFile::Write(const void* buf, uint32_t count) {
    m_lastCount = 0;
    if (!m_write || m_handle == -1 || !buf) return 0;
    int64_t put = Sys_WriteFile(m_handle, buf, count);
    m_lastCount = put > 0 ? static_cast<uint32_t>(put) : 0;
    // One short write marks the whole file failed, so Close aborts the replacement.
    if (m_lastCount != count) m_writeFailed = true;
    return m_lastCount;
}

bool CVFSFile::AtEnd() {
    if (m_inMemory) return m_memPos >= m_memSize;
    if (m_inPack) return m_entry->readPos >= m_entry->size;
    if (m_handle == -1) return true;
    int64_t pos = Sys_Tell(m_handle);
    if (!m_write && m_entry && m_entry->container && m_entry->container->mounted)
        return pos - static_cast<int64_t>(m_entry->dataOffset) >= m_entry->size;
    return pos >= Sys_FileSize(m_handle);
}

bool CVFSFile::WriteString(const char* text) {
    if (!m_write || m_handle == -1) return false;
    size_t len = text ? std::strlen(text) : 0;
    // Checked before writing, so a refused text leaves nothing behind.
    if (len > 0xFFFF) return false;
    if (!WriteU16(static_cast<uint16_t>(len))) return false;
    return len == 0 || Write(text, static_cast<uint32_t>(len)) == len;
}

bool CVFSFile::WriteString(const CStrBuf& text) {
    return WriteString(text.GetText());
}

bool CVFSFile::ReadString(char* buf, uint32_t capacity) {
    uint16_t len = 0;
    bool ok = ReadU16(len);
    // Without a buffer the stored string is skipped and the call reports false.
    if (!buf || capacity == 0) {
        if (ok) Skip(len);
        return false;
    }
    if (!ok) {
        buf[0] = '\0';
        return false;
    }
    // Capacity 8 with a stored length of 10 keeps 7 characters and skips 3.
    uint32_t keep = len < capacity - 1 ? len : capacity - 1;
    uint32_t got = keep ? Read(buf, keep) : 0;
    buf[got] = '\0';
    if (got < keep) return false;
    // A string cut to fit succeeds only if the skip over the remainder reaches its end.
    return keep == len || Skip(len - keep);
}

bool CVFSFile::ReadString(CStrBuf& text) {
    uint16_t len = 0;
    if (!ReadU16(len)) {
        text.Clear();
        return false;
    }
    // Room for the text and its terminator, made once (shrunk only for a
    // text with a zero inside, or a buffer that was larger).
    char* p = text.GetBuffer(len);
    uint32_t got = len ? Read(p, len) : 0;
    // After a short read the text ends at the bytes actually read.
    p[got] = '\0';
    text.ShrinkToFit();
    return got == len;
}

bool CVFSFile::PushBack() {
    if (m_inMemory) {
        if (m_memPos == 0) return false;
        --m_memPos;
        return true;
    }
    if (m_inPack) {
        if (m_entry->readPos == 0) return false;
        --m_entry->readPos;
        return true;
    }
    int64_t pos = Sys_Tell(m_handle);
    // An own handle steps back one byte. The only caller, SkipSpace, has just read a byte, so pos
    // is at least 1.
    return pos > 0 && Sys_Seek(m_handle, pos - 1) >= 0;
}

void CVFSFile::SkipSpace() {
    unsigned char c;
    while (Read(&c, 1) == 1) {
        if (c > 32) {
            // The first byte above 32 starts a token and is put back for ReadToken.
            PushBack();
            return;
        }
    }
}

bool CVFSFile::ReadToken(CStrBuf& token) {
    SkipSpace();
    std::string text;
    unsigned char c;
    while (Read(&c, 1) == 1 && c > 32) text += static_cast<char>(c);
    token.Assign(text.c_str());
    // True also when a token was read right up to the end of the file, so callers must use the
    // token before testing the result.
    return AtEnd();
}

CVFSFile& CVFSFile::ReadWord(char* buf, uint32_t capacity) {
    CStrBuf token;
    ReadToken(token);
    if (buf && capacity) {
        // strncpy does not terminate a cut copy, so the last byte is set by hand.
        std::strncpy(buf, token.GetText(), capacity - 1);
        buf[capacity - 1] = '\0';
    }
    return *this;
}

CVFSFile& CVFSFile::ReadInt(int32_t& value) {
    CStrBuf token;
    ReadToken(token);
    const char* s = token.GetText();
    char* end = nullptr;
    long v = strtol_l(s, &end, 10, CLocale());
    // A token with no number, such as the empty one at the end of the file, leaves value
    // unchanged.
    if (end != s) value = static_cast<int32_t>(v);
    return *this;
}

CVFSFile& CVFSFile::ReadFloat(float& value) {
    CStrBuf token;
    ReadToken(token);
    const char* s = token.GetText();
    char* end = nullptr;
    float v = strtof_l(s, &end, CLocale());
    if (end != s) value = v;
    return *this;
}

uint32_t CVFSFile::GetSize() {
    if (m_inMemory) return m_memSize;
    if (m_inPack || (m_entry && !m_write && m_entry->container && m_entry->container->mounted))
        return m_entry->size;
    int64_t size = Sys_FileSize(m_handle);
    // A failed size query counts as 0.
    return size > 0 ? static_cast<uint32_t>(size) : 0;
}

uint32_t CVFSFile::Tell() {
    if (m_inMemory) return m_memPos;
    if (m_inPack) return m_entry->readPos;
    // Counts from the member's first byte; a loose file has dataOffset 0.
    int64_t pos = Sys_Tell(m_handle) - (m_entry ? static_cast<int64_t>(m_entry->dataOffset) : 0);
    return pos > 0 ? static_cast<uint32_t>(pos) : 0;
}

bool CVFSFile::Seek(uint32_t pos) {
    if (m_inMemory) {
        if (pos > m_memSize) return false;
        m_memPos = pos;
        return true;
    }
    if (m_inPack) {
        if (pos > m_entry->size) return false;
        m_entry->readPos = pos;
        return true;
    }
    if (m_handle == -1) return false;
    // A writer may seek past the end; a reader of a mounted member may not.
    if (!m_write && m_entry && m_entry->container && m_entry->container->mounted && pos > m_entry->size)
        return false;
    return Sys_Seek(m_handle, static_cast<int64_t>(m_entry ? m_entry->dataOffset : 0) + pos) >= 0;
}

bool CVFSFile::Skip(uint32_t count) {
    // Summed in 64 bits: Tell 0xFFFFFFF0 plus 0x20 is refused instead of wrapping.
    uint64_t target = static_cast<uint64_t>(Tell()) + count;
    if (target > 0xFFFFFFFFull) return false;
    if (!m_write && target > GetSize()) {
        // A reader skipping past the end is left at the end and gets false.
        Seek(GetSize());
        return false;
    }
    return Seek(static_cast<uint32_t>(target));
}

uint32_t CVFSFile::ReadAt(uint32_t pos, void* buf, uint32_t count) {
    if (!Seek(pos)) {
        m_lastCount = 0;
        return 0;
    }
    return Read(buf, count);
}

const uint8_t* CVFSFile::MemoryAt(uint32_t pos, uint32_t count) const {
    // pos is tested first, so the subtraction cannot wrap.
    if (!m_inMemory || pos > m_memSize || count > m_memSize - pos) return nullptr;
    return m_memData + pos;
}

bool CVFSFile::ReadExact(void* buf, uint32_t count) {
    if (Read(buf, count) == count) return true;
    // Partial bytes are zeroed as well, so the value readers yield 0 on any short read.
    std::memset(buf, 0, count);
    return false;
}

bool CVFSFile::ReadU8(uint8_t& v) {
    // A memory file takes the bytes in place. With fewer bytes left it falls back to ReadExact,
    // which reads the rest and zeroes.
    if (const uint8_t* at = TakeFromMemory(1)) {
        v = *at;
        return true;
    }
    return ReadExact(&v, 1);
}

bool CVFSFile::ReadU16(uint16_t& v) {
    if (const uint8_t* at = TakeFromMemory(2)) {
        v = LE_LoadU16(at);
        return true;
    }
    uint8_t b[2];
    bool ok = ReadExact(b, 2);
    // Assigned even on failure, when the zero-filled bytes give 0.
    v = LE_LoadU16(b);
    return ok;
}

bool CVFSFile::ReadU32(uint32_t& v) {
    if (const uint8_t* at = TakeFromMemory(4)) {
        v = LE_LoadU32(at);
        return true;
    }
    uint8_t b[4];
    bool ok = ReadExact(b, 4);
    v = LE_LoadU32(b);
    return ok;
}

bool CVFSFile::ReadS32(int32_t& v) {
    uint32_t u;
    bool ok = ReadU32(u);
    v = static_cast<int32_t>(u);
    return ok;
}

bool CVFSFile::ReadFloat32(float& v) {
    uint32_t u;
    bool ok = ReadU32(u);
    // The bits are copied, not converted.
    std::memcpy(&v, &u, 4);
    return ok;
}

bool CVFSFile::WriteU8(uint8_t v) {
    return Write(&v, 1) == 1;
}

bool CVFSFile::WriteU16(uint16_t v) {
    uint8_t b[2];
    LE_StoreU16(b, v);
    return Write(b, 2) == 2;
}

bool CVFSFile::WriteU32(uint32_t v) {
    uint8_t b[4];
    LE_StoreU32(b, v);
    return Write(b, 4) == 4;
}

bool CVFSFile::WriteS32(int32_t v) {
    return WriteU32(static_cast<uint32_t>(v));
}

bool CVFSFile::WriteFloat32(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return WriteU32(u);
}

bool FileExists(const char* path) {
    return Sys_PathExists(path);
}
