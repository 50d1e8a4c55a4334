/*
 * Keeps the modules whose resources can be looked up: the executable's, parsed in place from its
 * linked section, and a registry of those loaded at run time. A module handle is the address of
 * its Module, and a resource handle is the address of an Entry inside a module's vector, so
 * entries must not be changed or moved once a module has been handed out. Loading reads the file,
 * copies its resource section, parses it and then registers the result. Releasing the last
 * reference destroys the module together with its entries and data.
 */
#include "resource/module.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>

#include "resource/elf_section.h"

// The linker defines these around the section that the build fills with compiled resources.
// Weak, so that a program without resources links and simply has none.
extern "C" {
extern const unsigned char __start_qrsrc[] __attribute__((weak));
extern const unsigned char __stop_qrsrc[] __attribute__((weak));
}

namespace win32::res {

namespace {

// Guards the list returned by loaded() and the reference counts of the modules in it. It is not
// recursive, so code that holds it must not call another function here that takes it.
std::mutex& registry_mutex()
{
    static std::mutex m;
    return m;
}

// Modules loaded from files (and for tests); the executable's lives apart.
std::vector<std::unique_ptr<Module>>& loaded()
{
    static std::vector<std::unique_ptr<Module>> modules;
    return modules;
}

// Only a failure writes this; a later successful load leaves the old text in place.
thread_local std::string t_last_failure;

// The parsed entries point into data, so those bytes must stay put for as long as the module
// lives. On a parse error the entries stay empty and the module is marked corrupt.
void parse_into(Module& module, const std::uint8_t* data, std::size_t size)
{
    ParseResult parsed = parse_res(data, size);
    if (parsed.ok) {
        module.entries = std::move(parsed.entries);
    } else {
        module.corrupt = true;
        module.error = std::move(parsed.error);
    }
}

// Sets err only on failure: the errno of open when the file cannot be opened, EIO for whatever
// goes wrong afterwards. An empty file succeeds with no bytes.
bool read_file(const std::string& path, std::vector<std::uint8_t>& bytes, int& err)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && st.st_size >= 0;
    if (ok) {
        bytes.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (ok && done < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
            // A signal arrived before any byte was read; ok is still true, so the loop simply
            // tries again.
            if (got < 0 && errno == EINTR)
                continue;
            ok = got > 0;  // a file that shrinks while it is read is as bad as an error
            if (ok)
                done += static_cast<std::size_t>(got);
        }
    }
    ::close(fd);
    if (!ok)
        err = EIO;
    return ok;
}

// Resolving links and dots gives a file reached by different names one spelling, which load_module
// relies on to recognise it. If resolving fails, the path is used as given.
std::string absolute(const std::string& path)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return path;
    std::string out(resolved);
    std::free(resolved);
    return out;
}

// The caller must hold registry_mutex. Addresses are compared without reading through m, so a
// pointer to a module already destroyed can be passed.
bool is_live(const Module* m)
{
    for (auto& p : loaded())
        if (p.get() == m)
            return true;
    return false;
}

}  // namespace

std::string executable_path()
{
    std::vector<char> buf(256);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0)
            return {};
        // readlink adds no NUL and cuts a long path without an error, so a completely filled
        // buffer may hold only part of it. The buffer then doubles, 256 to 512 and so on, until
        // there is a byte to spare.
        if (static_cast<std::size_t>(n) < buf.size())
            return std::string(buf.data(), static_cast<std::size_t>(n));
        buf.resize(buf.size() * 2);
    }
}

Module* executable_module()
{
    // The static initialiser runs once even when several threads arrive together. This module is
    // not put in loaded(), which is why it is checked separately elsewhere and cannot be released.
    static Module* const module = [] {
        static Module m;
        m.is_executable = true;
        m.path = executable_path();
        const unsigned char* begin = __start_qrsrc;
        const unsigned char* end = __stop_qrsrc;
        // The weak symbols have null addresses when the program was linked without the section;
        // the module then has no entries but is not corrupt.
        if (begin && end && end > begin)
            parse_into(m, begin, static_cast<std::size_t>(end - begin));
        return &m;
    }();
    return module;
}

Module* module_from_handle(HMODULE handle)
{
    Module* exe = executable_module();
    if (!handle)
        return exe;
    auto* m = reinterpret_cast<Module*>(handle);
    if (m == exe)
        return exe;
    std::lock_guard lock(registry_mutex());
    return is_live(m) ? m : nullptr;
}

HMODULE handle_of(Module* module)
{
    return reinterpret_cast<HMODULE>(module);
}

const std::string& last_load_failure()
{
    return t_last_failure;
}

Module* load_module(const std::string& path, DWORD& error, std::string& reason)
{
    // Fills in the caller's code and reason, records the same text for this thread, and returns
    // null so that each failure is a single return.
    auto failed = [&](DWORD code, std::string why) -> Module* {
        error = code;
        reason = path + ": " + why;
        t_last_failure = reason;
        return nullptr;
    };
    struct stat st {};
    // Refusing other kinds of file before the open matters because opening a FIFO could block. A
    // failed stat is let through, so that the open below supplies the errno.
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return failed(ERROR_ACCESS_DENIED, "not a regular file");
    std::vector<std::uint8_t> file;
    int err = 0;
    if (!read_file(path, file, err))
        return failed(err == ENOENT || err == ENOTDIR ? ERROR_MOD_NOT_FOUND : ERROR_ACCESS_DENIED, "cannot be opened");
    const std::string full = absolute(path);
    {
        std::lock_guard lock(registry_mutex());
        for (auto& m : loaded()) {
            // The bytes just read are discarded and the caller shares the module already
            // registered. Each such load needs a release_module of its own.
            if (!m->path.empty() && m->path == full) {
                ++m->references;
                return m.get();
            }
        }
    }
    const ElfSection section = find_elf_section(file.data(), file.size(), "qrsrc");
    auto module = std::make_unique<Module>();
    module->path = full;
    switch (section.status) {
    case ElfLookup::NotElf:
    case ElfLookup::Malformed:
        return failed(ERROR_BAD_EXE_FORMAT, section.error);
    // The module is still registered, with no entries, and find_entry answers
    // ERROR_RESOURCE_DATA_NOT_FOUND for it.
    case ElfLookup::NoSection:
        break;  // a valid file that carries no resources
    case ElfLookup::Found:
        // A copy of its own, so that the data is aligned like the executable's section.
        module->storage.assign(file.begin() + static_cast<std::ptrdiff_t>(section.offset),
                               file.begin() + static_cast<std::ptrdiff_t>(section.offset + section.size));
        // Parse the copy and not the file buffer, because the entries point into what is parsed
        // and the file buffer is gone when this function returns.
        parse_into(*module, module->storage.data(), module->storage.size());
        if (module->corrupt)
            return failed(ERROR_BAD_EXE_FORMAT, module->error);
        break;
    }
    std::lock_guard lock(registry_mutex());
    // The list holds pointers, so its growth moves only those and the Module addresses used as
    // handles stay the same.
    loaded().push_back(std::move(module));
    return loaded().back().get();
}

// Unlike load_module, this registers a module even when its bytes are malformed, so lookups in it
// meet the corrupt case. It does not search for an equal label either: the same label twice gives
// two modules.
Module* load_module_from_res_bytes(std::vector<std::uint8_t> bytes, const std::string& label)
{
    auto module = std::make_unique<Module>();
    module->path = label;
    module->storage = std::move(bytes);
    parse_into(*module, module->storage.data(), module->storage.size());
    std::lock_guard lock(registry_mutex());
    loaded().push_back(std::move(module));
    return loaded().back().get();
}

bool release_module(HMODULE handle)
{
    auto* m = reinterpret_cast<Module*>(handle);
    if (!m || m == executable_module())
        return false;
    std::lock_guard lock(registry_mutex());
    auto& all = loaded();
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (it->get() == m) {
            // Loaded twice, a module goes from 2 to 1 on the first call and is destroyed on the
            // second. Every Entry pointer and resource handle taken from it is invalid from then
            // on.
            if (--m->references == 0)
                all.erase(it);
            return true;
        }
    }
    return false;
}

// Searches in load order. The predicate runs with the registry locked, so it must not load,
// release or look up modules.
Module* find_loaded_module(const std::function<bool(const std::string&)>& matches)
{
    std::lock_guard lock(registry_mutex());
    for (auto& m : loaded())
        if (matches(m->path))
            return m.get();
    return nullptr;
}

ResId id_from_arg(LPCSTR arg)
{
    // This test comes before anything reads through arg, because a small integer is not an
    // address. Null counts as ordinal 0.
    if (IS_INTRESOURCE(arg))
        return ResId::ordinal(static_cast<std::uint16_t>(reinterpret_cast<ULONG_PTR>(arg)));
    if (arg[0] == '#') {
        unsigned long value = 0;
        const char* p = arg + 1;
        bool digits = *p != '\0';
        for (; *p; ++p) {
            // Checking the value before it is multiplied keeps a long run of digits from
            // overflowing. "#123" becomes ordinal 123, while "#", "#12a" and "#65536" stay
            // strings.
            if (*p < '0' || *p > '9' || value > 0xFFFF) {
                digits = false;
                break;
            }
            value = value * 10 + static_cast<unsigned long>(*p - '0');
        }
        if (digits && value <= 0xFFFF)
            return ResId::ordinal(static_cast<std::uint16_t>(value));
    }
    return ResId::string(arg);
}

const Entry* find_entry(Module* module, const ResId& type, const ResId& name, int language, DWORD& error)
{
    if (!module) {
        error = ERROR_MOD_NOT_FOUND;
        return nullptr;
    }
    if (module->corrupt) {
        // The exchange lets just one caller print the reason, even when several threads look
        // something up at once.
        if (!module->reported.exchange(true)) {
            std::fprintf(stderr, "quorvel: resources of %s are unusable: %s\n",
                         module->path.empty() ? "the program" : module->path.c_str(), module->error.c_str());
        }
        error = ERROR_RESOURCE_DATA_NOT_FOUND;
        return nullptr;
    }
    bool type_seen = false;
    bool name_seen = false;
    const Entry* neutral = nullptr;
    const Entry* us_english = nullptr;
    const Entry* any = nullptr;
    for (const Entry& e : module->entries) {
        if (!(e.type == type))
            continue;
        type_seen = true;
        if (!(e.name == name))
            continue;
        name_seen = true;
        // A definite language has to match exactly, with no fall back to another one.
        if (language >= 0) {
            if (e.language == language)
                return &e;
            continue;
        }
        // Keep the first entry of each class and decide after the loop, since a better one may
        // still come. With German, then US English, then neutral, the neutral entry wins; without
        // it US English does; with German alone, German.
        if (e.language == MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL) && !neutral)
            neutral = &e;
        else if (e.language == MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US) && !us_english)
            us_english = &e;
        else if (!any)
            any = &e;
    }
    const Entry* chosen = neutral ? neutral : us_english ? us_english : any;
    if (chosen)
        return chosen;
    // The code tells how far the match got: no entries at all, no such type, no such name under
    // that type, or the wrong language only.
    if (module->entries.empty())
        error = ERROR_RESOURCE_DATA_NOT_FOUND;
    else if (!type_seen)
        error = ERROR_RESOURCE_TYPE_NOT_FOUND;
    else if (!name_seen)
        error = ERROR_RESOURCE_NAME_NOT_FOUND;
    else
        error = ERROR_RESOURCE_LANG_NOT_FOUND;
    return nullptr;
}

const Entry* entry_from_handle(HRSRC resource)
{
    if (!resource)
        return nullptr;
    auto* wanted = reinterpret_cast<const Entry*>(resource);
    auto owns = [wanted](const Module& m) {
        if (m.entries.empty())
            return false;
        const Entry* first = m.entries.data();
        const Entry* last = first + m.entries.size();
        // std::less orders pointers even when they belong to different arrays, where the plain
        // operators promise nothing. The handle is not read until it is known to lie inside a
        // module's entries.
        if (!std::less_equal<const Entry*>()(first, wanted) || !std::less<const Entry*>()(wanted, last))
            return false;
        // Only the start of an entry is a handle; a pointer into the middle of one is not.
        const auto offset = reinterpret_cast<std::uintptr_t>(wanted) - reinterpret_cast<std::uintptr_t>(first);
        return offset % sizeof(Entry) == 0;
    };
    if (owns(*executable_module()))
        return wanted;
    // The lock covers the search only; the entry returned stays valid just until its module is
    // released.
    std::lock_guard lock(registry_mutex());
    for (auto& m : loaded())
        if (owns(*m))
            return wanted;
    return nullptr;
}

}  // namespace win32::res
