// Property lists: ordered name/value pairs of text.
//
// A CPropertyList is the parsed configuration section of a node of the
// packed project: the world's templates look their settings up by name and
// read them as integers, floats or text, and save and load the list inside
// their own records. New entries always go to the front of the list, so a
// loaded list holds its entries in the reverse of their stored order (and a
// copy reverses again); lookups take the entry nearest the front. A list
// loaded from the newer form keeps its entries and their texts in one block
// of memory (a template's dozens of settings were three allocations each).
//
// Binary form (little-endian), by the record's file version v:
//   v >= 29: u32 count; per entry name and value, each a u16 length and that
//            many characters (written for v >= 30 only);
//   v 4..28: u32 count; per entry a 256-byte name field and a 256-byte value
//            field holding zero-terminated text (read only);
//   v < 4:   not readable.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/StrBuf.h"

class CVFSFile;
class CPropertyList;

class CProperty {
public:
    CProperty(CPropertyList* list, const char* name);
    virtual ~CProperty();
    CProperty(const CProperty&) = delete;
    CProperty& operator=(const CProperty& other);
    // An entry made with new stands alone; an entry of a loaded list lies in
    // the list's block (see CPropertyList::Load), and deleting it leaves its
    // memory to the block, which goes when the list is emptied.
    static void* operator new(size_t size);
    static void operator delete(void* p);

    virtual bool Save(CVFSFile& file, int version);
    virtual bool Load(CVFSFile& file, int version);

    // The first comma, then the first full stop, become blanks (in the
    // stored value, too): "1,5" gives 1 and then reads "1 5", "2.75" gives 2.
    int32_t GetInt();
    // The first comma becomes a full stop (in the stored value, too): "0,25" gives 0.25.
    float GetFloat();
    // The most characters GetString copies.
    static constexpr int kValueRoom = 256;
    // Copies min(maximum, 256) characters, zeros after a shorter value; a
    // value of that length or more is not terminated: the caller's buffer
    // must end in a zero of its own beyond them.
    void GetString(char* buf, int maximum) const;
    // The value as a C string in buf: at most min(maximum, N - 1, 256)
    // characters, always terminated. Every reader of a text key into an
    // array reads it so: GetString into an array of the size it is given
    // leaves a long value without its end.
    template <int N>
    void GetText(char (&buf)[N], int maximum = N - 1) const {
        static_assert(N > 1, "room for a character and the terminator");
        if (maximum > N - 1) maximum = N - 1;
        if (maximum < 0) maximum = 0;
        if (maximum > kValueRoom) maximum = kValueRoom;
        buf[0] = 0;
        GetString(buf, maximum);
        buf[maximum] = 0;
    }
    CStrBuf& GetValue(CStrBuf& out) const;

    const char* GetName() const { return m_name ? m_name : ""; }
    const char* GetValueText() const { return m_value ? m_value : ""; }
    void SetName(const char* name);
    void SetValue(const char* value);
    CProperty* GetNext() const { return m_next; }
    CProperty* GetPrev() const { return m_prev; }

private:
    friend class CPropertyList;
    enum : uint8_t { kOwnName = 1, kOwnValue = 2 };
    // Takes a copy of its own (null: empty) as the name or the value.
    void Take(char*& field, uint8_t ownBit, char* copy);

    // Zero-terminated texts, null for empty: copies of their own (the own
    // bits), or texts in the list's block.
    char* m_name = nullptr;
    char* m_value = nullptr;
    uint8_t m_own = 0;
    CPropertyList* m_list;
    CProperty* m_next = nullptr;
    CProperty* m_prev = nullptr;
};

class CPropertyList {
public:
    CPropertyList() = default;
    virtual ~CPropertyList();
    CPropertyList(const CPropertyList&) = delete;
    CPropertyList& operator=(const CPropertyList& other);

    virtual bool Save(CVFSFile& file, int version);
    // Version below 4: empty, false. Otherwise false, with the list as it
    // was, at the end of the file or a damaged entry.
    virtual bool Load(CVFSFile& file, int version);

    CProperty* Find(const char* name) const;
    // A new entry at the front.
    CProperty* Add(const char* name, const char* value);
    void Clear();
    CProperty* GetFirst() const { return m_first; }
    int32_t GetCount() const { return m_count; }

private:
    friend class CProperty;
    // Reads a list stored with u16-length strings (version 29 on) into one
    // block: its entries and their texts, made once the whole list was read.
    bool LoadBlock(CVFSFile& file);

    CProperty* m_first = nullptr;
    int32_t m_count = 0;
    // The entries of the last load and their texts, in one allocation.
    char* m_block = nullptr;
};
