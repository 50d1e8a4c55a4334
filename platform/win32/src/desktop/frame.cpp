#include "desktop/frame.h"

#include <cstring>

namespace win32::desktop {
namespace {

class Writer {
public:
    template <class T>
    void put(T value)
    {
        char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        out_.append(bytes, sizeof(T));
    }
    void put_text(std::string_view text)
    {
        put<std::uint32_t>(static_cast<std::uint32_t>(text.size()));
        out_.append(text);
    }
    std::string take() { return std::move(out_); }

private:
    std::string out_;
};

class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}
    template <class T>
    bool get(T& value)
    {
        if (in_.size() < sizeof(T))
            return false;
        std::memcpy(&value, in_.data(), sizeof(T));
        in_.remove_prefix(sizeof(T));
        return true;
    }
    bool get_text(std::string& text, std::size_t limit)
    {
        std::uint32_t size = 0;
        if (!get(size) || size > limit || size > in_.size())
            return false;
        text.assign(in_.data(), size);
        in_.remove_prefix(size);
        return true;
    }
    bool done() const { return in_.empty(); }

private:
    std::string_view in_;
};

constexpr std::size_t kMaxName = 255;
constexpr std::uint32_t kMaxWindows = 4096;
// Bits of FindRequest and MessageRequest that say which optional fields follow.
constexpr std::uint8_t kHasClass = 1, kHasCaption = 2;
constexpr std::uint8_t kHasText = 1;

bool known_kind(std::uint8_t kind)
{
    return (kind >= static_cast<std::uint8_t>(Kind::list) && kind <= static_cast<std::uint8_t>(Kind::post)) ||
           kind == static_cast<std::uint8_t>(Kind::reply);
}

}  // namespace

void encode_header(const Header& header, char out[kHeaderSize])
{
    std::memcpy(out + 0, &header.magic, 2);
    std::memcpy(out + 2, &header.version, 1);
    std::memcpy(out + 3, &header.kind, 1);
    std::memcpy(out + 4, &header.length, 4);
    std::memcpy(out + 8, &header.id, 8);
    std::memcpy(out + 16, &header.window, 8);
}

bool decode_header(const char in[kHeaderSize], Header& out)
{
    std::uint8_t kind = 0;
    std::memcpy(&out.magic, in + 0, 2);
    std::memcpy(&out.version, in + 2, 1);
    std::memcpy(&kind, in + 3, 1);
    std::memcpy(&out.length, in + 4, 4);
    std::memcpy(&out.id, in + 8, 8);
    std::memcpy(&out.window, in + 16, 8);
    out.kind = static_cast<Kind>(kind);
    return out.magic == kFrameMagic && out.version == kFrameVersion && known_kind(kind) &&
           out.length <= kMaxPayload;
}

std::string encode(const FindRequest& request)
{
    Writer w;
    w.put<std::uint8_t>((request.class_name ? kHasClass : 0) | (request.caption ? kHasCaption : 0));
    w.put_text(request.class_name.value_or(""));
    w.put_text(request.caption.value_or(""));
    return w.take();
}

bool decode(std::string_view payload, FindRequest& out)
{
    Reader r(payload);
    std::uint8_t flags = 0;
    std::string class_name, caption;
    if (!r.get(flags) || (flags & ~(kHasClass | kHasCaption)) || !r.get_text(class_name, kMaxName) ||
        !r.get_text(caption, kMaxText) || !r.done())
        return false;
    if ((!(flags & kHasClass) && !class_name.empty()) || (!(flags & kHasCaption) && !caption.empty()))
        return false;
    out.class_name = (flags & kHasClass) ? std::optional<std::string>(class_name) : std::nullopt;
    out.caption = (flags & kHasCaption) ? std::optional<std::string>(caption) : std::nullopt;
    return true;
}

std::string encode(const MessageRequest& request)
{
    Writer w;
    w.put(request.msg);
    w.put(request.flags);
    w.put(request.wparam);
    w.put(request.lparam);
    w.put<std::uint8_t>(request.text ? kHasText : 0);
    w.put_text(request.text.value_or(""));
    return w.take();
}

bool decode(std::string_view payload, MessageRequest& out)
{
    Reader r(payload);
    std::uint8_t flags = 0;
    std::string text;
    if (!r.get(out.msg) || !r.get(out.flags) || !r.get(out.wparam) || !r.get(out.lparam) || !r.get(flags) ||
        (flags & ~kHasText) || !r.get_text(text, kMaxText) || !r.done())
        return false;
    if (!(flags & kHasText) && !text.empty())
        return false;
    out.text = (flags & kHasText) ? std::optional<std::string>(std::move(text)) : std::nullopt;
    return true;
}

std::string encode(const Reply& reply)
{
    Writer w;
    w.put(static_cast<std::uint8_t>(reply.status));
    w.put(reply.value);
    w.put_text(reply.text);
    w.put(static_cast<std::uint32_t>(reply.windows.size()));
    for (const WindowInfo& info : reply.windows) {
        w.put(info.handle);
        w.put(info.pid);
        w.put(info.thread);
        w.put_text(info.class_name);
        w.put_text(info.caption);
    }
    return w.take();
}

bool decode(std::string_view payload, Reply& out)
{
    Reader r(payload);
    std::uint8_t status = 0;
    std::uint32_t count = 0;
    if (!r.get(status) || status > static_cast<std::uint8_t>(Status::last_wire) || !r.get(out.value) ||
        !r.get_text(out.text, kMaxText) || !r.get(count) || count > kMaxWindows)
        return false;
    out.status = static_cast<Status>(status);
    out.windows.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        WindowInfo info;
        if (!r.get(info.handle) || !r.get(info.pid) || !r.get(info.thread) || !r.get_text(info.class_name, kMaxName) ||
            !r.get_text(info.caption, kMaxText))
            return false;
        out.windows.push_back(std::move(info));
    }
    return r.done();
}

std::string encode_child(std::int32_t id)
{
    Writer w;
    w.put(id);
    return w.take();
}

bool decode_child(std::string_view payload, std::int32_t& out)
{
    Reader r(payload);
    return r.get(out) && r.done();
}

std::string frame(Kind kind, std::uint64_t id, Handle window, std::string_view payload)
{
    Header header;
    header.kind = kind;
    header.length = static_cast<std::uint32_t>(payload.size());
    header.id = id;
    header.window = window;
    std::string out(kHeaderSize, '\0');
    encode_header(header, out.data());
    out.append(payload);
    return out;
}

}  // namespace win32::desktop
