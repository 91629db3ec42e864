#include "core/PropertyList.h"

#include <locale.h>
#include <strings.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "core/ListLinks.h"
#include "core/LittleEndian.h"
#include "core/VFSFile.h"

namespace {

constexpr int kFieldSize = 256;

locale_t CLocale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", nullptr);
    return loc;
}

// Every entry has a word before it that says where its memory came from:
// from operator new (freed with the entry), or from a loaded list's block
// (freed with the block).
constexpr uint64_t kOnHeap = 0x4845415050524F50ull, kInBlock = 0x424C4F4B50524F50ull;
constexpr size_t kTag = sizeof(uint64_t);
static_assert(sizeof(CProperty) % kTag == 0 && alignof(CProperty) <= kTag, "entries follow their tags");
constexpr size_t kBlockEntry = kTag + sizeof(CProperty);

char* CopyText(const char* text) {
    if (!text || !text[0]) return nullptr;
    const size_t n = std::strlen(text) + 1;
    char* copy = new char[n];
    std::memcpy(copy, text, n);
    return copy;
}
}  // namespace

// Not inlined: the compiler then pairs the entries' deletes with this
// function, not with the operator new it calls.
[[gnu::noinline]] void* CProperty::operator new(size_t size) {
    uint64_t* at = static_cast<uint64_t*>(::operator new(kTag + size));
    *at = kOnHeap;
    return at + 1;
}

void CProperty::operator delete(void* p) {
    if (!p) return;
    uint64_t* at = static_cast<uint64_t*>(p) - 1;
    if (*at == kOnHeap) ::operator delete(at);
}

CProperty::CProperty(CPropertyList* list, const char* name) : m_name(CopyText(name)), m_list(list) {
    if (m_name) m_own = kOwnName;
    if (!m_list) return;
    SListLinks<CProperty, &CProperty::m_next, &CProperty::m_prev>::Push(m_list->m_first, this);
    ++m_list->m_count;
}

CProperty::~CProperty() {
    if (m_own & kOwnName) delete[] m_name;
    if (m_own & kOwnValue) delete[] m_value;
    if (!m_list) return;
    SListLinks<CProperty, &CProperty::m_next, &CProperty::m_prev>::Unlink(m_list->m_first, this);
    --m_list->m_count;
}

void CProperty::Take(char*& field, uint8_t ownBit, char* copy) {
    if (m_own & ownBit) delete[] field;
    field = copy;
    m_own = uint8_t(copy ? m_own | ownBit : m_own & ~ownBit);
}

void CProperty::SetName(const char* name) {
    Take(m_name, kOwnName, CopyText(name));
}

void CProperty::SetValue(const char* value) {
    Take(m_value, kOwnValue, CopyText(value));
}

CProperty& CProperty::operator=(const CProperty& other) {
    if (this != &other) {
        SetName(other.m_name);
        SetValue(other.m_value);
    }
    return *this;
}

int32_t CProperty::GetInt() {
    if (!m_value) return 0;
    char* text = m_value;
    if (char* comma = std::strchr(text, ',')) *comma = ' ';
    if (char* stop = std::strchr(text, '.')) *stop = ' ';
    char* end = nullptr;
    errno = 0;
    long v = strtol_l(text, &end, 10, CLocale());
    if (end == text) return 0;
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int32_t>(v);
}

float CProperty::GetFloat() {
    if (!m_value) return 0.0f;
    char* text = m_value;
    if (char* comma = std::strchr(text, ',')) *comma = '.';
    char* end = nullptr;
    float v = strtof_l(text, &end, CLocale());
    return end == text ? 0.0f : v;
}

void CProperty::GetString(char* buf, int maximum) const {
    if (!buf || maximum <= 0) return;
    const int room = maximum < kFieldSize ? maximum : kFieldSize;
    std::strncpy(buf, GetValueText(), static_cast<size_t>(room));
}

CStrBuf& CProperty::GetValue(CStrBuf& out) const {
    return out.Assign(GetValueText());
}

bool CProperty::Save(CVFSFile& file, int version) {
    // Older versions keep no properties: nothing to write is no failure. A
    // write the file refuses is one (the name or value would be lost).
    if (version < 30) return true;
    return file.WriteString(GetName()) && file.WriteString(GetValueText());
}

bool CProperty::Load(CVFSFile& file, int version) {
    if (version < 4) return false;
    // Both fields are read before either changes: a value cut short leaves
    // the entry as it was.
    CStrBuf name, value;
    if (version >= 29) {
        if (!file.ReadString(name) || !file.ReadString(value)) return false;
    } else {
        for (CStrBuf* field : {&name, &value}) {
            char* p = field->GetBuffer(kFieldSize);
            uint32_t got = file.Read(p, kFieldSize);
            p[got < kFieldSize ? got : kFieldSize] = '\0';  // a field without a zero byte ends here
            field->ShrinkToFit();
            if (got != kFieldSize) return false;
        }
    }
    SetName(name.GetText());
    SetValue(value.GetText());
    return true;
}

CPropertyList::~CPropertyList() {
    Clear();
}

void CPropertyList::Clear() {
    while (m_first) delete m_first;
    delete[] m_block;
    m_block = nullptr;
}

CPropertyList& CPropertyList::operator=(const CPropertyList& other) {
    if (this == &other) return *this;
    Clear();
    for (CProperty* p = other.m_first; p; p = p->m_next) {
        CProperty* copy = new CProperty(this, "");
        *copy = *p;
    }
    return *this;
}

CProperty* CPropertyList::Add(const char* name, const char* value) {
    CProperty* p = new CProperty(this, name);
    p->SetValue(value);
    return p;
}

CProperty* CPropertyList::Find(const char* name) const {
    if (!name) return nullptr;
    for (CProperty* p = m_first; p; p = p->m_next)
        if (strncasecmp(p->GetName(), name, kFieldSize) == 0) return p;
    return nullptr;
}

bool CPropertyList::Save(CVFSFile& file, int version) {
    if (version < 30) return true;
    if (!file.WriteU32(static_cast<uint32_t>(m_count))) return false;
    for (CProperty* p = m_first; p; p = p->m_next)
        if (!p->Save(file, version)) return false;
    return true;
}

bool CPropertyList::LoadBlock(CVFSFile& file) {
    uint32_t count = 0;
    if (!file.ReadU32(count)) return false;
    // First every length, checked against the file (an entry takes four
    // bytes at least, so the count is bounded by the file before anything
    // is allocated); then the block, and the texts copied into it. A file in
    // memory is read where its bytes lie, any other through its reads; a
    // list cut short leaves the file at its end either way.
    const uint32_t start = file.Tell(), size = file.GetSize();
    const uint8_t* mem = start <= size ? file.MemoryAt(start, size - start) : nullptr;
    const uint32_t left = mem ? size - start : 0;
    uint32_t at = 0;
    uint64_t texts = 0;
    for (uint32_t i = 0; i < count; ++i)
        for (int field = 0; field < 2; ++field) {
            uint16_t n = 0;
            if (mem) {
                if (left - at < 2 || (n = LE_LoadU16(mem + at), left - at - 2 < n)) {
                    file.Seek(size);
                    return false;
                }
                at += 2 + uint32_t(n);
            } else if (!file.ReadU16(n) || !file.Skip(n)) {
                return false;
            }
            texts += uint64_t(n) + 1;
        }
    if (!mem && !file.Seek(start)) return false;
    char* block = count ? new char[size_t(count) * kBlockEntry + size_t(texts)] : nullptr;
    char* text = block + size_t(count) * kBlockEntry;
    CPropertyList read;
    read.m_block = block;
    at = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t* tag = reinterpret_cast<uint64_t*>(block + size_t(i) * kBlockEntry);
        *tag = kInBlock;
        CProperty* p = ::new (tag + 1) CProperty(&read, nullptr);
        char* fields[2] = {nullptr, nullptr};
        for (char*& field : fields) {
            uint16_t n = 0;
            if (mem) {
                n = LE_LoadU16(mem + at);
                std::memcpy(text, mem + at + 2, n);
                at += 2 + uint32_t(n);
            } else if (!file.ReadU16(n) || file.Read(text, n) != n) {
                return false;
            }
            text[n] = '\0';
            // A text ends at its first zero byte; an empty one is null.
            if (text[0]) field = text;
            text += size_t(n) + 1;
        }
        p->m_name = fields[0];
        p->m_value = fields[1];
    }
    if (mem) file.Seek(start + at);
    Clear();
    m_first = read.m_first;
    m_count = read.m_count;
    m_block = read.m_block;
    for (CProperty* p = m_first; p; p = p->m_next) p->m_list = this;
    read.m_first = nullptr;
    read.m_count = 0;
    read.m_block = nullptr;
    return true;
}

bool CPropertyList::Load(CVFSFile& file, int version) {
    if (version < 4) {
        Clear();
        return false;
    }
    if (version >= 29) return LoadBlock(file);
    // The entries are read into a list of their own and replace this list's
    // only once the count is whole: a damaged count or entry ends with the
    // data and leaves the list as it was.
    CPropertyList read;
    uint32_t count = 0;
    if (!file.ReadU32(count)) return false;
    while (static_cast<uint32_t>(read.m_count) < count)
        if (!(new CProperty(&read, ""))->Load(file, version)) return false;
    Clear();
    m_first = read.m_first;
    m_count = read.m_count;
    for (CProperty* p = m_first; p; p = p->m_next) p->m_list = this;
    read.m_first = nullptr;
    read.m_count = 0;
    return true;
}
