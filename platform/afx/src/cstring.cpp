#include "afx/afxstr.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "afx/afxmodule.h"

int CString::Compare(const char* other) const
{
    return std::strcmp(s_.c_str(), other ? other : "");
}

int CString::CompareNoCase(const char* other) const
{
    const unsigned char* a = reinterpret_cast<const unsigned char*>(s_.c_str());
    const unsigned char* b = reinterpret_cast<const unsigned char*>(other ? other : "");
    for (;; ++a, ++b) {
        int ca = std::tolower(*a), cb = std::tolower(*b);
        if (ca != cb || ca == 0)
            return ca - cb;
    }
}

CString CString::Left(int count) const
{
    count = std::clamp(count, 0, GetLength());
    return CString(s_.substr(0, static_cast<size_t>(count)));
}

CString CString::Mid(int first) const
{
    return Mid(first, GetLength());
}

CString CString::Mid(int first, int count) const
{
    first = std::clamp(first, 0, GetLength());
    count = std::clamp(count, 0, GetLength() - first);
    return CString(s_.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::Right(int count) const
{
    count = std::clamp(count, 0, GetLength());
    return CString(s_.substr(s_.size() - static_cast<size_t>(count)));
}

int CString::Find(char ch, int start) const
{
    if (start < 0 || start > GetLength())
        return -1;
    size_t at = s_.find(ch, static_cast<size_t>(start));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::Find(const char* sub, int start) const
{
    if (!sub || start < 0 || start > GetLength())
        return -1;
    size_t at = s_.find(sub, static_cast<size_t>(start));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(char ch) const
{
    size_t at = s_.rfind(ch);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::Replace(const char* from, const char* to)
{
    if (!from || !*from)
        return 0;
    std::string with = to ? to : "";
    size_t len = std::strlen(from);
    int count = 0;
    for (size_t at = s_.find(from); at != std::string::npos; at = s_.find(from, at + with.size())) {
        s_.replace(at, len, with);
        ++count;
    }
    return count;
}

int CString::Insert(int index, const char* text)
{
    index = std::clamp(index, 0, GetLength());
    s_.insert(static_cast<size_t>(index), text ? text : "");
    return GetLength();
}

int CString::Delete(int index, int count)
{
    if (index >= 0 && index < GetLength() && count > 0)
        s_.erase(static_cast<size_t>(index), static_cast<size_t>(count));
    return GetLength();
}

CString& CString::MakeUpper()
{
    for (char& c : s_)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return *this;
}

CString& CString::MakeLower()
{
    for (char& c : s_)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return *this;
}

CString& CString::TrimLeft()
{
    size_t at = 0;
    while (at < s_.size() && std::isspace(static_cast<unsigned char>(s_[at])))
        ++at;
    s_.erase(0, at);
    return *this;
}

CString& CString::TrimRight()
{
    size_t end = s_.size();
    while (end > 0 && std::isspace(static_cast<unsigned char>(s_[end - 1])))
        --end;
    s_.erase(end);
    return *this;
}

CString& CString::Trim()
{
    return TrimRight().TrimLeft();
}

char* CString::GetBuffer(int minLength)
{
    if (minLength > GetLength())
        s_.resize(static_cast<size_t>(minLength));
    return s_.data();
}

char* CString::GetBufferSetLength(int length)
{
    s_.resize(static_cast<size_t>(std::max(length, 0)));
    return s_.data();
}

void CString::ReleaseBuffer(int newLength)
{
    if (newLength < 0)
        newLength = static_cast<int>(std::strlen(s_.c_str()));
    s_.resize(static_cast<size_t>(std::min(newLength, GetLength())));
}

void CString::AppendFormatV(const char* format, va_list args)
{
    if (!format)
        return;
    va_list probe;
    va_copy(probe, args);
    int needed = std::vsnprintf(nullptr, 0, format, probe);
    va_end(probe);
    if (needed <= 0)
        return;
    size_t old = s_.size();
    s_.resize(old + static_cast<size_t>(needed) + 1);
    std::vsnprintf(s_.data() + old, static_cast<size_t>(needed) + 1, format, args);
    s_.resize(old + static_cast<size_t>(needed));
}

void CString::FormatV(const char* format, va_list args)
{
    Empty();
    AppendFormatV(format, args);
}

void CString::AppendFormatRaw(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    AppendFormatV(format, args);
    va_end(args);
}

BOOL CString::LoadString(UINT id)
{
    if (LoadString(AfxGetResourceHandle(), id))
        return TRUE;
    HINSTANCE exe = AfxGetInstanceHandle();
    return exe != AfxGetResourceHandle() && LoadString(exe, id);
}

BOOL CString::LoadString(HINSTANCE instance, UINT id)
{
    std::string buffer(256, '\0');
    for (;;) {
        int got = ::LoadStringA(instance, id, buffer.data(), static_cast<int>(buffer.size()));
        if (got <= 0)
            return FALSE;
        if (got < static_cast<int>(buffer.size()) - 1) {
            buffer.resize(static_cast<size_t>(got));
            s_ = std::move(buffer);
            return TRUE;
        }
        buffer.assign(buffer.size() * 2, '\0');
    }
}

CString operator+(const CString& a, const CString& b)
{
    return CString(a.str() + b.str());
}

CString operator+(const CString& a, const char* b)
{
    CString r(a);
    r += b;
    return r;
}

CString operator+(const char* a, const CString& b)
{
    CString r(a);
    r += b;
    return r;
}

CString operator+(const CString& a, char b)
{
    CString r(a);
    r += b;
    return r;
}

CString operator+(char a, const CString& b)
{
    CString r(a);
    r += b;
    return r;
}
