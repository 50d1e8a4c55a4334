// CString: a narrow-character (UTF-8 bytes) string with the familiar interface.
#pragma once

#include <cstdarg>
#include <string>
#include <type_traits>
#include <utility>

#include "win32/windows.h"

using TCHAR = char;
using LPTSTR = char*;
using LPCTSTR = const char*;
using PUINT = UINT*;
#ifndef _T
#define _T(x) x
#endif
#ifndef _TEXT
#define _TEXT(x) x
#endif

// Declared early because the constraint and the overload below name it; the overload's body has to
// wait until the class is complete.
class CString;

namespace afx_detail {
// Arguments of Format: a CString goes through as its text, everything else unchanged.
inline const char* format_arg(const CString& s);
// clang-format off
template <class T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, CString>)
inline T&& format_arg(T&& v)
// clang-format on
{
    // CString is excluded from this template because a non-const CString would match T&& better
    // than const CString&, and the object itself would then reach the variadic call instead of its
    // text.
    return std::forward<T>(v);
}
}  // namespace afx_detail

// Lengths and indexes count bytes, so a character outside ASCII takes up several positions. A null
// pointer given to a constructor, an assignment or += stands for empty text.
class CString {
public:
    CString() = default;
    CString(const char* text) : s_(text ? text : "") {}
    // Takes exactly count bytes, embedded nulls included, so text must have that many to read; a
    // negative count gives an empty string.
    CString(const char* text, int count) : s_(text ? std::string(text, count > 0 ? count : 0) : std::string()) {}
    CString(char ch, int repeat = 1) : s_(repeat > 0 ? repeat : 0, ch) {}
    CString(const std::string& text) : s_(text) {}
    CString(const CString&) = default;
    CString(CString&&) noexcept = default;
    CString& operator=(const CString&) = default;
    CString& operator=(CString&&) noexcept = default;
    CString& operator=(const char* text)
    {
        s_ = text ? text : "";
        return *this;
    }
    CString& operator=(char ch)
    {
        s_.assign(1, ch);
        return *this;
    }

    int GetLength() const { return static_cast<int>(s_.size()); }
    BOOL IsEmpty() const { return s_.empty(); }
    void Empty() { s_.clear(); }
    const char* GetString() const { return s_.c_str(); }
    // The pointer belongs to this string and must not be kept past its next change or its
    // destruction.
    operator const char*() const { return s_.c_str(); }
    const std::string& str() const { return s_; }

    // at() throws std::out_of_range when index equals the length or lies beyond it. A negative
    // index turns into a huge size_t and is refused the same way.
    char GetAt(int index) const { return s_.at(static_cast<size_t>(index)); }
    void SetAt(int index, char ch) { s_.at(static_cast<size_t>(index)) = ch; }
    char operator[](int index) const { return GetAt(index); }

    int Compare(const char* other) const;
    int CompareNoCase(const char* other) const;

    CString& operator+=(const CString& other)
    {
        s_ += other.s_;
        return *this;
    }
    CString& operator+=(const char* text)
    {
        if (text)
            s_ += text;
        return *this;
    }
    CString& operator+=(char ch)
    {
        s_ += ch;
        return *this;
    }
    // Bytes are copied by count, not up to a null; a negative count adds nothing.
    void Append(const char* text, int count) { s_.append(text, count > 0 ? count : 0); }

    CString Left(int count) const;
    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString Right(int count) const;
    int Find(char ch, int start = 0) const;
    int Find(const char* sub, int start = 0) const;
    int ReverseFind(char ch) const;
    int Replace(const char* from, const char* to);
    int Insert(int index, const char* text);
    int Delete(int index, int count = 1);
    CString& MakeUpper();
    CString& MakeLower();
    CString& Trim();
    CString& TrimLeft();
    CString& TrimRight();

    // Direct access to the characters: GetBuffer(n) leaves room for at least n characters;
    // ReleaseBuffer(-1) takes the length up to the first null, ReleaseBuffer(n) sets it to n.
    char* GetBuffer(int minLength = 0);
    char* GetBufferSetLength(int length);
    void ReleaseBuffer(int newLength = -1);

    // printf rules; the result is never truncated.
    template <class... Args>
    void Format(const char* format, Args&&... args)
    {
        // The old text goes before the arguments are converted, so a string must not be its own
        // argument: format_arg would find it already empty.
        Empty();
        AppendFormatRaw(format, afx_detail::format_arg(std::forward<Args>(args))...);
    }
    template <class... Args>
    void Format(UINT formatId, Args&&... args)
    {
        // A separate string holds the format because the other overload empties this one first. If
        // the id is absent, format stays empty and so does the result.
        CString format;
        format.LoadString(formatId);
        Format(format.GetString(), std::forward<Args>(args)...);
    }
    template <class... Args>
    void AppendFormat(const char* format, Args&&... args)
    {
        AppendFormatRaw(format, afx_detail::format_arg(std::forward<Args>(args))...);
    }
    void FormatV(const char* format, va_list args);
    void AppendFormatV(const char* format, va_list args);

    // From the string table of the resource module; FALSE (and the string unchanged) if absent.
    BOOL LoadString(UINT id);
    BOOL LoadString(HINSTANCE instance, UINT id);

private:
    // Being variadic, it cannot check its arguments: each must match its conversion in format.
    // Callers pass them through format_arg first, so %s receives a pointer and not a CString.
    void AppendFormatRaw(const char* format, ...);

    std::string s_;
};

namespace afx_detail {
// The pointer stays good for the formatting call because the CString argument outlives it.
inline const char* format_arg(const CString& s)
{
    return s.GetString();
}
}  // namespace afx_detail

CString operator+(const CString& a, const CString& b);
CString operator+(const CString& a, const char* b);
CString operator+(const char* a, const CString& b);
// The char overloads are needed because CString also converts to const char*, and adding a char to
// that pointer would compete as address arithmetic.
CString operator+(const CString& a, char b);
CString operator+(char a, const CString& b);

inline bool operator==(const CString& a, const CString& b)
{
    // Compares the full stored length, so text after an embedded null counts too.
    return a.str() == b.str();
}
inline bool operator==(const CString& a, const char* b)
{
    return a.Compare(b) == 0;
}
inline bool operator==(const char* a, const CString& b)
{
    // Equality is symmetric, so the operands can be swapped to reach the member function.
    return b.Compare(a) == 0;
}
inline bool operator!=(const CString& a, const CString& b)
{
    return !(a == b);
}
inline bool operator!=(const CString& a, const char* b)
{
    return !(a == b);
}
inline bool operator!=(const char* a, const CString& b)
{
    return !(a == b);
}
inline bool operator<(const CString& a, const CString& b)
{
    // Orders by unsigned byte value, not by language rules: "B" comes before "a", and bytes of
    // 0x80 and above come after all ASCII.
    return a.str() < b.str();
}
inline bool operator<(const CString& a, const char* b)
{
    return a.Compare(b) < 0;
}
inline bool operator>(const CString& a, const CString& b)
{
    return b < a;
}
inline bool operator<=(const CString& a, const CString& b)
{
    // The remaining comparisons are built from <, so a change to the ordering there carries over
    // to them.
    return !(b < a);
}
inline bool operator>=(const CString& a, const CString& b)
{
    return !(a < b);
}
