// The AT-SPI bridge: puts the windows that the windowing layer describes on the desktop's
// accessibility bus, answers the interfaces a screen reader asks for, and raises the events the
// layer reports. It talks D-Bus through libdbus and never waits on the bus except while joining
// it; everything else is answered from process(), on the windows' thread.
#include <dbus/dbus.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "atspi/bridge.h"
#include "text.h"

namespace {

constexpr const char* kPrefix = "/org/a11y/atspi/accessible";
constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";
constexpr const char* kNullPath = "/org/a11y/atspi/null";
constexpr const char* kCachePath = "/org/a11y/atspi/cache";

constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr const char* kApplication = "org.a11y.atspi.Application";
constexpr const char* kComponent = "org.a11y.atspi.Component";
constexpr const char* kAction = "org.a11y.atspi.Action";
constexpr const char* kText = "org.a11y.atspi.Text";
constexpr const char* kEditableText = "org.a11y.atspi.EditableText";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr const char* kEventObject = "org.a11y.atspi.Event.Object";
constexpr const char* kEventWindow = "org.a11y.atspi.Event.Window";
constexpr const char* kEventFocus = "org.a11y.atspi.Event.Focus";

constexpr uint32_t kRoleApplication = 75;
constexpr int kRelationLabelFor = 1;
constexpr int kRelationLabelledBy = 2;
constexpr uint32_t kLayerWidget = 3;
constexpr uint32_t kLayerWindow = 7;

}  // namespace

struct qv_a11y_bridge {
    const qv_a11y_host* host = nullptr;
    DBusConnection* conn = nullptr;
    std::string unique;                // this process's name on the bus
    std::string desktop_bus;           // the registry's desktop, the application's parent
    std::string desktop_path = kNullPath;
    int app_id = 0;
    DBusPendingCall* embedding = nullptr;  // the registry's answer to Embed, while it is awaited
    int handled = 0;
    bool dispatching = false;
};

namespace {

using Host = qv_a11y_host;

// A target of a call: the application itself, or one window.
struct Target {
    bool root = false;
    qv_node node = 0;
};

std::string fetch(size_t (*fn)(qv_node, char*, size_t), qv_node n)
{
    char small[256];
    size_t len = fn(n, small, sizeof small);
    if (len < sizeof small)
        return std::string(small, len);
    std::string big(len + 1, '\0');
    len = fn(n, big.data(), big.size());
    big.resize(len < big.size() ? len : big.size() - 1);
    return big;
}

std::string fetch_indexed(size_t (*fn)(qv_node, int, char*, size_t), qv_node n, int index)
{
    char buf[512];
    size_t len = fn(n, index, buf, sizeof buf);
    return std::string(buf, len < sizeof buf ? len : sizeof buf - 1);
}

std::vector<qv_node> list(const Host* h, Target t)
{
    std::vector<qv_node> nodes(16);
    for (;;) {
        size_t count = t.root ? h->top_levels(nodes.data(), nodes.size()) : h->children(t.node, nodes.data(), nodes.size());
        if (count <= nodes.size()) {
            nodes.resize(count);
            return nodes;
        }
        nodes.resize(count);
    }
}

std::string path_of(qv_node n)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s/%llx", kPrefix, static_cast<unsigned long long>(n));
    return buf;
}

bool target_of(const qv_a11y_bridge* b, const char* path, Target& t)
{
    if (!path)
        return false;
    if (std::strcmp(path, kRootPath) == 0) {
        t.root = true;
        return true;
    }
    const size_t n = std::strlen(kPrefix);
    if (std::strncmp(path, kPrefix, n) != 0 || path[n] != '/' || !path[n + 1])
        return false;
    char* end = nullptr;
    unsigned long long value = std::strtoull(path + n + 1, &end, 16);
    if (*end || value == 0 || !b->host->exists(value))
        return false;
    t.node = value;
    return true;
}

// Writing messages. libdbus fails these only when memory runs out, where nothing better can be
// done than to send what there is.
void put_string(DBusMessageIter* it, const std::string& s)
{
    const char* p = s.c_str();
    // A string on the bus must be valid UTF-8; a window's text may not be.
    std::string fixed;
    if (!dbus_validate_utf8(p, nullptr)) {
        fixed = qv_text::valid_utf8(s);
        p = fixed.c_str();
    }
    dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &p);
}

void put_int(DBusMessageIter* it, int v)
{
    dbus_int32_t x = v;
    dbus_message_iter_append_basic(it, DBUS_TYPE_INT32, &x);
}

void put_uint(DBusMessageIter* it, uint32_t v)
{
    dbus_uint32_t x = v;
    dbus_message_iter_append_basic(it, DBUS_TYPE_UINT32, &x);
}

void put_bool(DBusMessageIter* it, bool v)
{
    dbus_bool_t x = v;
    dbus_message_iter_append_basic(it, DBUS_TYPE_BOOLEAN, &x);
}

void put_ref_raw(DBusMessageIter* it, const std::string& bus, const std::string& path)
{
    DBusMessageIter s;
    dbus_message_iter_open_container(it, DBUS_TYPE_STRUCT, nullptr, &s);
    put_string(&s, bus);
    const char* p = path.c_str();
    dbus_message_iter_append_basic(&s, DBUS_TYPE_OBJECT_PATH, &p);
    dbus_message_iter_close_container(it, &s);
}

void put_ref(const qv_a11y_bridge* b, DBusMessageIter* it, qv_node n)
{
    if (n)
        put_ref_raw(it, b->unique, path_of(n));
    else
        put_ref_raw(it, "", kNullPath);
}

void put_root_ref(const qv_a11y_bridge* b, DBusMessageIter* it)
{
    put_ref_raw(it, b->unique, kRootPath);
}

void put_parent(const qv_a11y_bridge* b, DBusMessageIter* it, Target t)
{
    if (t.root) {
        put_ref_raw(it, b->desktop_bus, b->desktop_path);
        return;
    }
    qv_node p = b->host->parent(t.node);
    if (p)
        put_ref(b, it, p);
    else
        put_root_ref(b, it);
}

void put_states(DBusMessageIter* it, const Host* h, Target t)
{
    uint32_t bits[2] = {0, 0};
    if (!t.root)
        h->states(t.node, bits);
    DBusMessageIter a;
    dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "u", &a);
    put_uint(&a, bits[0]);
    put_uint(&a, bits[1]);
    dbus_message_iter_close_container(it, &a);
}

std::vector<const char*> interfaces_of(const Host* h, Target t)
{
    if (t.root)
        return {kAccessible, kApplication};
    std::vector<const char*> out{kAccessible, kComponent};
    if (h->action_count(t.node) > 0)
        out.push_back(kAction);
    if (h->has_text(t.node)) {
        out.push_back(kText);
        if (h->editable(t.node))
            out.push_back(kEditableText);
    }
    return out;
}

bool has_interface(const Host* h, Target t, const char* iface)
{
    for (const char* i : interfaces_of(h, t))
        if (std::strcmp(i, iface) == 0)
            return true;
    return false;
}

int index_in_parent(const Host* h, Target t)
{
    if (t.root)
        return -1;
    qv_node p = h->parent(t.node);
    Target pt{p == 0, p};
    std::vector<qv_node> siblings = list(h, pt);
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i] == t.node)
            return static_cast<int>(i);
    return -1;
}

const char* role_name(uint32_t role)
{
    switch (role) {
    case 2: return "alert";
    case 7: return "check box";
    case 16: return "dialog";
    case 23: return "frame";
    case 26: return "icon";
    case 27: return "image";
    case 29: return "label";
    case 39: return "panel";
    case 40: return "password text";
    case 43: return "push button";
    case 44: return "radio button";
    case 50: return "separator";
    case 61: return "text";
    case 69: return "window";
    case 75: return "application";
    default: return "unknown";
    }
}

std::string name_of(const qv_a11y_bridge* b, Target t)
{
    return t.root ? std::string(b->host->app_name ? b->host->app_name : "") : fetch(b->host->name, t.node);
}

// A property as a variant; false when the interface has no such property.
bool put_property(qv_a11y_bridge* b, DBusMessageIter* it, Target t, const std::string& iface, const std::string& prop)
{
    const Host* h = b->host;
    DBusMessageIter v;
    auto open = [&](const char* sig) { dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, sig, &v); };
    auto close = [&] { dbus_message_iter_close_container(it, &v); };
    if (iface == kAccessible) {
        if (prop == "Name") {
            open("s"), put_string(&v, name_of(b, t)), close();
        } else if (prop == "Description") {
            open("s"), put_string(&v, t.root ? std::string() : fetch(h->description, t.node)), close();
        } else if (prop == "Parent") {
            open("(so)"), put_parent(b, &v, t), close();
        } else if (prop == "ChildCount") {
            open("i"), put_int(&v, static_cast<int>(list(h, t).size())), close();
        } else if (prop == "Locale") {
            open("s"), put_string(&v, ""), close();
        } else if (prop == "AccessibleId") {
            open("s"), put_string(&v, ""), close();
        } else {
            return false;
        }
        return true;
    }
    if (iface == kApplication && t.root) {
        if (prop == "ToolkitName") {
            open("s"), put_string(&v, "Quorvel"), close();
        } else if (prop == "Version" || prop == "AtspiVersion") {
            open("s"), put_string(&v, prop == "Version" ? "1.0" : "2.1"), close();
        } else if (prop == "Id") {
            open("i"), put_int(&v, b->app_id), close();
        } else {
            return false;
        }
        return true;
    }
    if (t.root)
        return false;
    if (iface == kAction && has_interface(h, t, kAction) && prop == "NActions") {
        open("i"), put_int(&v, h->action_count(t.node)), close();
        return true;
    }
    if (iface == kText && h->has_text(t.node)) {
        if (prop == "CharacterCount") {
            open("i"), put_int(&v, qv_text::length(fetch(h->text, t.node))), close();
        } else if (prop == "CaretOffset") {
            open("i"), put_int(&v, h->caret(t.node)), close();
        } else {
            return false;
        }
        return true;
    }
    return false;
}

const std::vector<std::string>& property_names(const std::string& iface)
{
    static const std::vector<std::string> accessible{"Name", "Description", "Parent", "ChildCount", "Locale", "AccessibleId"};
    static const std::vector<std::string> application{"ToolkitName", "Version", "AtspiVersion", "Id"};
    static const std::vector<std::string> action{"NActions"};
    static const std::vector<std::string> text{"CharacterCount", "CaretOffset"};
    static const std::vector<std::string> none;
    if (iface == kAccessible)
        return accessible;
    if (iface == kApplication)
        return application;
    if (iface == kAction)
        return action;
    if (iface == kText)
        return text;
    return none;
}

DBusMessage* error(DBusMessage* m, const char* name, const char* text)
{
    return dbus_message_new_error(m, name, text);
}

DBusMessage* invalid_args(DBusMessage* m)
{
    return error(m, DBUS_ERROR_INVALID_ARGS, "The arguments do not fit the method");
}

DBusMessage* properties_call(qv_a11y_bridge* b, DBusMessage* m, Target t, const char* member)
{
    const char* iface = nullptr;
    const char* prop = nullptr;
    DBusMessage* reply = nullptr;
    if (std::strcmp(member, "Get") == 0) {
        if (!dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &prop, DBUS_TYPE_INVALID))
            return invalid_args(m);
        reply = dbus_message_new_method_return(m);
        DBusMessageIter it;
        dbus_message_iter_init_append(reply, &it);
        if (!put_property(b, &it, t, iface, prop)) {
            dbus_message_unref(reply);
            return error(m, DBUS_ERROR_UNKNOWN_PROPERTY, "No such property");
        }
        return reply;
    }
    if (std::strcmp(member, "GetAll") == 0) {
        if (!dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &iface, DBUS_TYPE_INVALID))
            return invalid_args(m);
        reply = dbus_message_new_method_return(m);
        DBusMessageIter it, dict;
        dbus_message_iter_init_append(reply, &it);
        dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &dict);
        if (has_interface(b->host, t, iface)) {
            for (const std::string& name : property_names(iface)) {
                // Only the entries that have a value go in: a dictionary entry cannot be taken
                // back once opened, so the property is asked first.
                DBusMessage* probe = dbus_message_new_method_return(m);
                DBusMessageIter pit;
                dbus_message_iter_init_append(probe, &pit);
                const bool known = put_property(b, &pit, t, iface, name);
                dbus_message_unref(probe);
                if (!known)
                    continue;
                DBusMessageIter e;
                dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &e);
                put_string(&e, name);
                put_property(b, &e, t, iface, name);
                dbus_message_iter_close_container(&dict, &e);
            }
        }
        dbus_message_iter_close_container(&it, &dict);
        return reply;
    }
    if (std::strcmp(member, "Set") == 0) {
        DBusMessageIter it;
        if (!dbus_message_iter_init(m, &it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_STRING)
            return invalid_args(m);
        dbus_message_iter_get_basic(&it, &iface);
        if (!dbus_message_iter_next(&it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_STRING)
            return invalid_args(m);
        dbus_message_iter_get_basic(&it, &prop);
        if (!dbus_message_iter_next(&it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_VARIANT)
            return invalid_args(m);
        DBusMessageIter v;
        dbus_message_iter_recurse(&it, &v);
        // The registry numbers the applications it embeds.
        if (t.root && std::strcmp(iface, kApplication) == 0 && std::strcmp(prop, "Id") == 0 &&
            dbus_message_iter_get_arg_type(&v) == DBUS_TYPE_INT32) {
            dbus_int32_t id = 0;
            dbus_message_iter_get_basic(&v, &id);
            b->app_id = id;
            return dbus_message_new_method_return(m);
        }
        return error(m, DBUS_ERROR_PROPERTY_READ_ONLY, "The property cannot be set");
    }
    return nullptr;
}

DBusMessage* reply_with(DBusMessage* m, const auto& fill)
{
    DBusMessage* reply = dbus_message_new_method_return(m);
    DBusMessageIter it;
    dbus_message_iter_init_append(reply, &it);
    fill(&it);
    return reply;
}

DBusMessage* accessible_call(qv_a11y_bridge* b, DBusMessage* m, Target t, const char* member)
{
    const Host* h = b->host;
    auto is = [&](const char* name) { return std::strcmp(member, name) == 0; };
    const uint32_t role = t.root ? kRoleApplication : h->role(t.node);
    if (is("GetRole"))
        return reply_with(m, [&](DBusMessageIter* it) { put_uint(it, role); });
    if (is("GetRoleName") || is("GetLocalizedRoleName"))
        return reply_with(m, [&](DBusMessageIter* it) { put_string(it, role_name(role)); });
    if (is("GetState"))
        return reply_with(m, [&](DBusMessageIter* it) { put_states(it, h, t); });
    if (is("GetIndexInParent"))
        return reply_with(m, [&](DBusMessageIter* it) { put_int(it, index_in_parent(h, t)); });
    if (is("GetApplication"))
        return reply_with(m, [&](DBusMessageIter* it) { put_root_ref(b, it); });
    if (is("GetChildren")) {
        return reply_with(m, [&](DBusMessageIter* it) {
            DBusMessageIter a;
            dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "(so)", &a);
            for (qv_node n : list(h, t))
                put_ref(b, &a, n);
            dbus_message_iter_close_container(it, &a);
        });
    }
    if (is("GetChildAtIndex")) {
        dbus_int32_t index = 0;
        if (!dbus_message_get_args(m, nullptr, DBUS_TYPE_INT32, &index, DBUS_TYPE_INVALID))
            return invalid_args(m);
        std::vector<qv_node> children = list(h, t);
        qv_node n = index >= 0 && static_cast<size_t>(index) < children.size() ? children[index] : 0;
        return reply_with(m, [&](DBusMessageIter* it) { put_ref(b, it, n); });
    }
    if (is("GetRelationSet")) {
        return reply_with(m, [&](DBusMessageIter* it) {
            DBusMessageIter a;
            dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "(ua(so))", &a);
            if (!t.root) {
                const std::pair<int, qv_node> relations[] = {{kRelationLabelledBy, h->labelled_by(t.node)},
                                                             {kRelationLabelFor, h->label_for(t.node)}};
                for (auto [type, other] : relations) {
                    if (!other)
                        continue;
                    DBusMessageIter s, targets;
                    dbus_message_iter_open_container(&a, DBUS_TYPE_STRUCT, nullptr, &s);
                    put_uint(&s, static_cast<uint32_t>(type));
                    dbus_message_iter_open_container(&s, DBUS_TYPE_ARRAY, "(so)", &targets);
                    put_ref(b, &targets, other);
                    dbus_message_iter_close_container(&s, &targets);
                    dbus_message_iter_close_container(&a, &s);
                }
            }
            dbus_message_iter_close_container(it, &a);
        });
    }
    if (is("GetAttributes")) {
        return reply_with(m, [&](DBusMessageIter* it) {
            DBusMessageIter a;
            dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "{ss}", &a);
            dbus_message_iter_close_container(it, &a);
        });
    }
    if (is("GetInterfaces")) {
        return reply_with(m, [&](DBusMessageIter* it) {
            DBusMessageIter a;
            dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "s", &a);
            for (const char* i : interfaces_of(h, t))
                put_string(&a, i);
            dbus_message_iter_close_container(it, &a);
        });
    }
    return nullptr;
}

DBusMessage* application_call(qv_a11y_bridge* b, DBusMessage* m, const char* member)
{
    if (std::strcmp(member, "GetLocale") == 0)
        return reply_with(m, [&](DBusMessageIter* it) { put_string(it, ""); });
    return nullptr;
}

DBusMessage* component_call(qv_a11y_bridge* b, DBusMessage* m, Target t, const char* member)
{
    const Host* h = b->host;
    auto is = [&](const char* name) { return std::strcmp(member, name) == 0; };
    if (is("GetExtents") || is("GetPosition") || is("GetSize")) {
        dbus_uint32_t coords = 0;
        if (!is("GetSize") && !dbus_message_get_args(m, nullptr, DBUS_TYPE_UINT32, &coords, DBUS_TYPE_INVALID))
            return invalid_args(m);
        int box[4] = {0, 0, 0, 0};
        h->extents(t.node, static_cast<int>(coords), box);
        if (is("GetExtents")) {
            return reply_with(m, [&](DBusMessageIter* it) {
                DBusMessageIter s;
                dbus_message_iter_open_container(it, DBUS_TYPE_STRUCT, nullptr, &s);
                for (int v : box)
                    put_int(&s, v);
                dbus_message_iter_close_container(it, &s);
            });
        }
        const int first = is("GetSize") ? 2 : 0;
        return reply_with(m, [&](DBusMessageIter* it) {
            put_int(it, box[first]);
            put_int(it, box[first + 1]);
        });
    }
    if (is("Contains") || is("GetAccessibleAtPoint")) {
        dbus_int32_t x = 0, y = 0;
        dbus_uint32_t coords = 0;
        if (!dbus_message_get_args(m, nullptr, DBUS_TYPE_INT32, &x, DBUS_TYPE_INT32, &y, DBUS_TYPE_UINT32, &coords,
                                   DBUS_TYPE_INVALID))
            return invalid_args(m);
        if (is("Contains")) {
            int box[4] = {0, 0, 0, 0};
            h->extents(t.node, static_cast<int>(coords), box);
            const bool inside = x >= box[0] && y >= box[1] && x < box[0] + box[2] && y < box[1] + box[3];
            return reply_with(m, [&](DBusMessageIter* it) { put_bool(it, inside); });
        }
        qv_node n = h->child_at_point(t.node, x, y, static_cast<int>(coords));
        return reply_with(m, [&](DBusMessageIter* it) { put_ref(b, it, n); });
    }
    if (is("GetLayer")) {
        const bool top = h->parent(t.node) == 0;
        return reply_with(m, [&](DBusMessageIter* it) { put_uint(it, top ? kLayerWindow : kLayerWidget); });
    }
    if (is("GetMDIZOrder")) {
        return reply_with(m, [&](DBusMessageIter* it) {
            dbus_int16_t z = -1;
            dbus_message_iter_append_basic(it, DBUS_TYPE_INT16, &z);
        });
    }
    if (is("GetAlpha")) {
        return reply_with(m, [&](DBusMessageIter* it) {
            double alpha = 1.0;
            dbus_message_iter_append_basic(it, DBUS_TYPE_DOUBLE, &alpha);
        });
    }
    if (is("GrabFocus")) {
        const bool ok = h->grab_focus(t.node) != 0;
        return reply_with(m, [&](DBusMessageIter* it) { put_bool(it, ok); });
    }
    return nullptr;
}

DBusMessage* action_call(qv_a11y_bridge* b, DBusMessage* m, Target t, const char* member)
{
    const Host* h = b->host;
    auto is = [&](const char* name) { return std::strcmp(member, name) == 0; };
    const int count = h->action_count(t.node);
    if (is("GetActions")) {
        return reply_with(m, [&](DBusMessageIter* it) {
            DBusMessageIter a;
            dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "(sss)", &a);
            for (int i = 0; i < count; ++i) {
                DBusMessageIter s;
                dbus_message_iter_open_container(&a, DBUS_TYPE_STRUCT, nullptr, &s);
                put_string(&s, fetch_indexed(h->action_name, t.node, i));
                put_string(&s, fetch_indexed(h->action_description, t.node, i));
                put_string(&s, fetch_indexed(h->key_binding, t.node, i));
                dbus_message_iter_close_container(&a, &s);
            }
            dbus_message_iter_close_container(it, &a);
        });
    }
    dbus_int32_t index = 0;
    if (!dbus_message_get_args(m, nullptr, DBUS_TYPE_INT32, &index, DBUS_TYPE_INVALID))
        return invalid_args(m);
    if (index < 0 || index >= count)
        return error(m, DBUS_ERROR_INVALID_ARGS, "No such action");
    if (is("GetName") || is("GetLocalizedName")) {
        return reply_with(m, [&](DBusMessageIter* it) { put_string(it, fetch_indexed(h->action_name, t.node, index)); });
    }
    if (is("GetDescription")) {
        return reply_with(m, [&](DBusMessageIter* it) {
            put_string(it, fetch_indexed(h->action_description, t.node, index));
        });
    }
    if (is("GetKeyBinding"))
        return reply_with(m, [&](DBusMessageIter* it) { put_string(it, fetch_indexed(h->key_binding, t.node, index)); });
    if (is("DoAction")) {
        const bool ok = h->do_action(t.node, index) != 0;
        return reply_with(m, [&](DBusMessageIter* it) { put_bool(it, ok); });
    }
    return nullptr;
}

void put_range(DBusMessageIter* it, const std::string& text, qv_text::Range r)
{
    put_string(it, qv_text::slice(text, r.start, r.end));
    put_int(it, r.start);
    put_int(it, r.end);
}

DBusMessage* text_call(qv_a11y_bridge* b, DBusMessage* m, Target t, const char* member)
{
    const Host* h = b->host;
    auto is = [&](const char* name) { return std::strcmp(member, name) == 0; };
    const std::string text = fetch(h->text, t.node);
    const int count = qv_text::length(text);
    dbus_int32_t a = 0, c = 0, d = 0;
    dbus_uint32_t kind = 0;
    if (is("GetText")) {
        if (!dbus_message_get_args(m, nullptr, DBUS_TYPE_INT32, &a, DBUS_TYPE_INT32, &c, DBUS_TYPE_INVALID))
            return invalid_args(m);
        return reply_with(m, [&](DBusMessageIter* it) { put_string(it, qv_text::slice(text, a, c < 0 ? count : c)); });
    }
    if (is("GetCharacterAtOffset")) {
        if (!dbus_message_get_args(m, nullptr, DBUS_TYPE_INT32, &a, DBUS_TYPE_INVALID))
            return invalid_args(m);
        return reply_with(m, [&](DBusMessageIter* it) { put_int(it, static_cast<int>(qv_text::code_point_at(text, a))); });
    }
    if (is("GetTextAtOffset") || is("GetTextBeforeOffset") || is("GetTextAfterOffset") || is("GetStringAtOffset")) {
        if (!dbus_message_get_args(m, nullptr, DBUS_TYPE_INT32, &a, DBUS_TYPE_UINT32, &kind, DBUS_TYPE_INVALID))
            return invalid_args(m);
        const int where = is("GetTextBeforeOffset") ? -1 : is("GetTextAfterOffset") ? 1 : 0;
        const qv_text::Unit unit = is("GetStringAtOffset") ? qv_text::unit_of_granularity(kind) : qv_text::unit_of_boundary(kind);
        return reply_with(m, [&](DBusMessageIter* it) { put_range(it, text, qv_text::unit_around(text, a, unit, where)); });
    }
    if (is("SetCaretOffset")) {
        if (!dbus_message_get_args(m, nullptr, DBUS_TYPE_INT32, &a, DBUS_TYPE_INVALID))
            return invalid_args(m);
        const bool ok = h->set_selection(t.node, a, a) != 0;
        return reply_with(m, [&](DBusMessageIter* it) { put_bool(it, ok); });
    }
    int start = 0, end = 0;
    const bool selected = h->selection(t.node, &start, &end) != 0;
    if (is("GetNSelections"))
        return reply_with(m, [&](DBusMessageIter* it) { put_int(it, selected ? 1 : 0); });
    if (is("GetSelection")) {
        if (!dbus_message_get_args(m, nullptr, DBUS_TYPE_INT32, &a, DBUS_TYPE_INVALID))
            return invalid_args(m);
        const bool there = selected && a == 0;
        return reply_with(m, [&](DBusMessageIter* it) {
            put_int(it, there ? start : 0);
            put_int(it, there ? end : 0);
        });
    }
    if (is("AddSelection")) {
        if (!dbus_message_get_args(m, nullptr, DBUS_TYPE_INT32, &a, DBUS_TYPE_INT32, &c, DBUS_TYPE_INVALID))
            return invalid_args(m);
        // A single-line edit holds one selection.
        const bool ok = !selected && h->set_selection(t.node, a, c) != 0;
        return reply_with(m, [&](DBusMessageIter* it) { put_bool(it, ok); });
    }
    if (is("SetSelection")) {
        if (!dbus_message_get_args(m, nullptr, DBUS_TYPE_INT32, &d, DBUS_TYPE_INT32, &a, DBUS_TYPE_INT32, &c,
                                   DBUS_TYPE_INVALID))
            return invalid_args(m);
        const bool ok = d == 0 && h->set_selection(t.node, a, c) != 0;
        return reply_with(m, [&](DBusMessageIter* it) { put_bool(it, ok); });
    }
    if (is("RemoveSelection")) {
        if (!dbus_message_get_args(m, nullptr, DBUS_TYPE_INT32, &d, DBUS_TYPE_INVALID))
            return invalid_args(m);
        const int caret = h->caret(t.node);
        const bool ok = d == 0 && selected && h->set_selection(t.node, caret, caret) != 0;
        return reply_with(m, [&](DBusMessageIter* it) { put_bool(it, ok); });
    }
    if (is("GetDefaultAttributes") || is("GetAttributes") || is("GetAttributeRun")) {
        if (is("GetAttributes") && !dbus_message_get_args(m, nullptr, DBUS_TYPE_INT32, &a, DBUS_TYPE_INVALID))
            return invalid_args(m);
        return reply_with(m, [&](DBusMessageIter* it) {
            DBusMessageIter dict;
            dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "{ss}", &dict);
            dbus_message_iter_close_container(it, &dict);
            if (!is("GetDefaultAttributes")) {  // one run over the whole text
                put_int(it, 0);
                put_int(it, count);
            }
        });
    }
    return nullptr;
}

DBusMessage* editable_call(qv_a11y_bridge* b, DBusMessage* m, Target t, const char* member)
{
    const Host* h = b->host;
    auto is = [&](const char* name) { return std::strcmp(member, name) == 0; };
    auto done = [&](bool ok) { return reply_with(m, [&](DBusMessageIter* it) { put_bool(it, ok); }); };
    const char* s = nullptr;
    dbus_int32_t a = 0, c = 0;
    if (is("SetTextContents")) {
        if (!dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &s, DBUS_TYPE_INVALID))
            return invalid_args(m);
        return done(h->set_text(t.node, s) != 0);
    }
    if (is("InsertText")) {
        if (!dbus_message_get_args(m, nullptr, DBUS_TYPE_INT32, &a, DBUS_TYPE_STRING, &s, DBUS_TYPE_INT32, &c,
                                   DBUS_TYPE_INVALID))
            return invalid_args(m);
        // The length counts characters of the given text; a negative one takes all of it.
        std::string piece = c < 0 ? std::string(s) : qv_text::slice(s, 0, c);
        return done(h->replace(t.node, a, a, piece.c_str()) != 0);
    }
    if (is("DeleteText") || is("CutText") || is("CopyText")) {
        if (!dbus_message_get_args(m, nullptr, DBUS_TYPE_INT32, &a, DBUS_TYPE_INT32, &c, DBUS_TYPE_INVALID))
            return invalid_args(m);
        bool ok = is("DeleteText") ? h->replace(t.node, a, c, "") != 0 : h->clipboard(t.node, a, c, is("CutText") ? 1 : 0) != 0;
        if (is("CopyText"))
            return dbus_message_new_method_return(m);
        return done(ok);
    }
    if (is("PasteText")) {
        if (!dbus_message_get_args(m, nullptr, DBUS_TYPE_INT32, &a, DBUS_TYPE_INVALID))
            return invalid_args(m);
        return done(h->clipboard(t.node, a, a, 2) != 0);
    }
    return nullptr;
}

DBusHandlerResult on_cache(DBusConnection* conn, DBusMessage* m, void* data)
{
    // Nothing is cached ahead: a client asks each object for what it wants.
    if (!dbus_message_is_method_call(m, "org.a11y.atspi.Cache", "GetItems"))
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    DBusMessage* reply = reply_with(m, [&](DBusMessageIter* it) {
        DBusMessageIter a;
        dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "((so)(so)(so)iiassusau)", &a);
        dbus_message_iter_close_container(it, &a);
    });
    dbus_connection_send(conn, reply, nullptr);
    dbus_message_unref(reply);
    return DBUS_HANDLER_RESULT_HANDLED;
}

DBusHandlerResult on_accessible(DBusConnection* conn, DBusMessage* m, void* data)
{
    auto* b = static_cast<qv_a11y_bridge*>(data);
    if (dbus_message_get_type(m) != DBUS_MESSAGE_TYPE_METHOD_CALL)
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    ++b->handled;
    const char* iface = dbus_message_get_interface(m);
    const char* member = dbus_message_get_member(m);
    if (!iface || !member)
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    Target t;
    DBusMessage* reply = nullptr;
    if (!target_of(b, dbus_message_get_path(m), t)) {
        reply = error(m, DBUS_ERROR_UNKNOWN_OBJECT, "No such object: the window is gone");
    } else if (std::strcmp(iface, kProperties) == 0) {
        reply = properties_call(b, m, t, member);
    } else if (std::strcmp(iface, kAccessible) == 0) {
        reply = accessible_call(b, m, t, member);
    } else if (std::strcmp(iface, kApplication) == 0 && t.root) {
        reply = application_call(b, m, member);
    } else if (!t.root && has_interface(b->host, t, iface)) {
        if (std::strcmp(iface, kComponent) == 0)
            reply = component_call(b, m, t, member);
        else if (std::strcmp(iface, kAction) == 0)
            reply = action_call(b, m, t, member);
        else if (std::strcmp(iface, kText) == 0)
            reply = text_call(b, m, t, member);
        else if (std::strcmp(iface, kEditableText) == 0)
            reply = editable_call(b, m, t, member);
    }
    if (!reply)
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;  // libdbus answers UnknownMethod
    if (!dbus_message_get_no_reply(m))
        dbus_connection_send(conn, reply, nullptr);
    dbus_message_unref(reply);
    return DBUS_HANDLER_RESULT_HANDLED;
}

DBusConnection* open_bus(const std::string& address, std::string& why)
{
    DBusError err;
    dbus_error_init(&err);
    DBusConnection* c = dbus_connection_open_private(address.c_str(), &err);
    if (c && !dbus_bus_register(c, &err)) {
        dbus_connection_close(c);
        dbus_connection_unref(c);
        c = nullptr;
    }
    if (!c) {
        why = err.message ? err.message : "cannot connect";
        dbus_error_free(&err);
        return nullptr;
    }
    dbus_connection_set_exit_on_disconnect(c, FALSE);
    return c;
}

void close_bus(DBusConnection* c)
{
    if (!c)
        return;
    dbus_connection_close(c);
    dbus_connection_unref(c);
}

std::string session_address()
{
    if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS"); a && *a)
        return a;
    // The user's bus, where the session has one at its usual place.
    if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && *dir) {
        std::string path = std::string(dir) + "/bus";
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
            return "unix:path=" + path;
    }
    return {};
}

DBusMessage* call(DBusConnection* c, DBusMessage* m, int timeout_ms, std::string* why)
{
    DBusError err;
    dbus_error_init(&err);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(c, m, timeout_ms, &err);
    dbus_message_unref(m);
    if (!reply && why)
        *why = err.message ? err.message : "no answer";
    dbus_error_free(&err);
    return reply;
}

// The accessibility bus's address, from the session bus, where the desktop says it is on (or
// the caller forces it).
bool accessibility_bus(bool forced, std::string& address, std::string& why)
{
    if (const char* a = std::getenv("AT_SPI_BUS_ADDRESS"); a && *a && forced) {
        address = a;
        return true;
    }
    const std::string session = session_address();
    if (session.empty()) {
        why = "no session bus";
        return false;
    }
    DBusConnection* c = open_bus(session, why);
    if (!c)
        return false;
    bool ok = true;
    if (!forced) {
        DBusMessage* m = dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", kProperties, "Get");
        const char* iface = "org.a11y.Status";
        const char* prop = "IsEnabled";
        dbus_message_append_args(m, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &prop, DBUS_TYPE_INVALID);
        DBusMessage* reply = call(c, m, 1000, &why);
        dbus_bool_t on = FALSE;
        DBusMessageIter it, v;
        if (reply && dbus_message_iter_init(reply, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_VARIANT) {
            dbus_message_iter_recurse(&it, &v);
            if (dbus_message_iter_get_arg_type(&v) == DBUS_TYPE_BOOLEAN)
                dbus_message_iter_get_basic(&v, &on);
        }
        if (reply)
            dbus_message_unref(reply);
        if (!on) {
            if (reply)
                why = "the desktop's accessibility is off";
            ok = false;
        }
    }
    if (ok) {
        if (const char* a = std::getenv("AT_SPI_BUS_ADDRESS"); a && *a) {
            address = a;
        } else {
            DBusMessage* m = dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
            DBusMessage* reply = call(c, m, 3000, &why);
            const char* given = nullptr;
            if (reply && dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &given, DBUS_TYPE_INVALID) && given &&
                *given)
                address = given;
            else
                ok = false;
            if (reply)
                dbus_message_unref(reply);
        }
    }
    close_bus(c);
    return ok;
}

void on_embedded(DBusPendingCall* pending, void* data)
{
    auto* b = static_cast<qv_a11y_bridge*>(data);
    DBusMessage* reply = dbus_pending_call_steal_reply(pending);
    dbus_pending_call_unref(pending);
    b->embedding = nullptr;
    if (!reply)
        return;
    DBusMessageIter r, s;
    if (dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN && dbus_message_iter_init(reply, &r) &&
        dbus_message_iter_get_arg_type(&r) == DBUS_TYPE_STRUCT) {
        dbus_message_iter_recurse(&r, &s);
        const char* bus = nullptr;
        const char* path = nullptr;
        if (dbus_message_iter_get_arg_type(&s) == DBUS_TYPE_STRING) {
            dbus_message_iter_get_basic(&s, &bus);
            dbus_message_iter_next(&s);
            if (dbus_message_iter_get_arg_type(&s) == DBUS_TYPE_OBJECT_PATH) {
                dbus_message_iter_get_basic(&s, &path);
                b->desktop_bus = bus;
                b->desktop_path = path;
            }
        }
    }
    // Without a registry, clients that know the application's name can still ask it.
    dbus_message_unref(reply);
}

// Asks the registry to list the application on the desktop. The answer (the desktop, which is
// the application's parent) comes while the loop serves the bus, so that start-up does not
// wait for the registry.
void embed(qv_a11y_bridge* b)
{
    DBusMessage* m =
        dbus_message_new_method_call("org.a11y.atspi.Registry", kRootPath, "org.a11y.atspi.Socket", "Embed");
    DBusMessageIter it;
    dbus_message_iter_init_append(m, &it);
    put_root_ref(b, &it);
    DBusPendingCall* pending = nullptr;
    if (dbus_connection_send_with_reply(b->conn, m, &pending, 10000) && pending) {
        b->embedding = pending;
        dbus_pending_call_set_notify(pending, on_embedded, b, nullptr);
    }
    dbus_message_unref(m);
    dbus_connection_flush(b->conn);
}

void stop(qv_a11y_bridge* b)
{
    if (!b)
        return;
    if (b->embedding) {
        dbus_pending_call_cancel(b->embedding);
        dbus_pending_call_unref(b->embedding);
    }
    close_bus(b->conn);
    delete b;
}

qv_a11y_bridge* start(const qv_a11y_host* host, int forced, char* why_out, size_t why_size)
{
    auto say = [&](const std::string& why) {
        if (why_out && why_size)
            std::snprintf(why_out, why_size, "%s", why.c_str());
    };
    if (!host || host->abi != QV_A11Y_ABI) {
        say("the windowing layer and the bridge do not match");
        return nullptr;
    }
    std::string address, why;
    if (!accessibility_bus(forced != 0, address, why)) {
        say(why);
        return nullptr;
    }
    auto* b = new qv_a11y_bridge;
    b->host = host;
    b->conn = open_bus(address, why);
    if (!b->conn) {
        say(why);
        delete b;
        return nullptr;
    }
    b->unique = dbus_bus_get_unique_name(b->conn);
    static const DBusObjectPathVTable kAccessibleTable = {nullptr, on_accessible, nullptr, nullptr, nullptr, nullptr};
    static const DBusObjectPathVTable kCacheTable = {nullptr, on_cache, nullptr, nullptr, nullptr, nullptr};
    if (!dbus_connection_register_fallback(b->conn, kPrefix, &kAccessibleTable, b) ||
        !dbus_connection_register_object_path(b->conn, kCachePath, &kCacheTable, b)) {
        say("cannot register the application's objects");
        stop(b);
        return nullptr;
    }
    embed(b);
    return b;
}

int fd(qv_a11y_bridge* b)
{
    int fd = -1;
    return b && dbus_connection_get_unix_fd(b->conn, &fd) ? fd : -1;
}

int process(qv_a11y_bridge* b)
{
    // A call that runs a window procedure may come back here from a nested message loop; the
    // connection takes one dispatch at a time, so the inner one leaves the rest to the outer.
    if (!b)
        return 0;
    if (b->dispatching)
        return -1;
    b->dispatching = true;
    const int before = b->handled;
    dbus_connection_read_write(b->conn, 0);
    while (dbus_connection_dispatch(b->conn) == DBUS_DISPATCH_DATA_REMAINS) {
    }
    dbus_connection_flush(b->conn);
    b->dispatching = false;
    return b->handled - before;
}

void signal(qv_a11y_bridge* b, const std::string& path, const char* iface, const char* member, const char* detail,
            int d1, int d2, const auto& put_value)
{
    DBusMessage* m = dbus_message_new_signal(path.c_str(), iface, member);
    DBusMessageIter it, v, props;
    dbus_message_iter_init_append(m, &it);
    put_string(&it, detail);
    put_int(&it, d1);
    put_int(&it, d2);
    put_value(&it);
    dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &props);
    dbus_message_iter_close_container(&it, &props);
    dbus_connection_send(b->conn, m, nullptr);
    dbus_message_unref(m);
    (void)v;
}

void put_variant_int(DBusMessageIter* it, int value)
{
    DBusMessageIter v;
    dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, "i", &v);
    put_int(&v, value);
    dbus_message_iter_close_container(it, &v);
}

void put_variant_string(DBusMessageIter* it, const std::string& s)
{
    DBusMessageIter v;
    dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, "s", &v);
    put_string(&v, s);
    dbus_message_iter_close_container(it, &v);
}

const char* state_name(int state)
{
    switch (state) {
    case 1: return "active";
    case 4: return "checked";
    case 7: return "editable";
    case 8: return "enabled";
    case 12: return "focused";
    case 24: return "sensitive";
    case 25: return "showing";
    case 30: return "visible";
    case 32: return "indeterminate";
    case 39: return "is-default";
    default: return nullptr;
    }
}

void event(qv_a11y_bridge* b, const qv_a11y_event* e)
{
    if (!b || !e || !e->node)
        return;
    const std::string path = path_of(e->node);
    auto zero = [](DBusMessageIter* it) { put_variant_int(it, 0); };
    switch (e->kind) {
    case QV_EVENT_FOCUS:
        signal(b, path, kEventObject, "StateChanged", "focused", 1, 0, zero);
        signal(b, path, kEventFocus, "Focus", "", 0, 0, zero);
        break;
    case QV_EVENT_STATE:
        if (const char* name = state_name(e->state))
            signal(b, path, kEventObject, "StateChanged", name, e->detail1 ? 1 : 0, 0, zero);
        if (e->state == 8)  // a window is enabled and sensitive together
            signal(b, path, kEventObject, "StateChanged", "sensitive", e->detail1 ? 1 : 0, 0, zero);
        break;
    case QV_EVENT_TEXT_INSERTED:
    case QV_EVENT_TEXT_REMOVED:
        signal(b, path, kEventObject, "TextChanged", e->kind == QV_EVENT_TEXT_INSERTED ? "insert" : "delete",
               e->detail1, e->detail2, [&](DBusMessageIter* it) { put_variant_string(it, e->text ? e->text : ""); });
        break;
    case QV_EVENT_CARET:
        signal(b, path, kEventObject, "TextCaretMoved", "", e->detail1, 0, zero);
        break;
    case QV_EVENT_SELECTION:
        signal(b, path, kEventObject, "TextSelectionChanged", "", 0, 0, zero);
        break;
    case QV_EVENT_WINDOW_CREATED:
    case QV_EVENT_WINDOW_DESTROYED: {
        const bool created = e->kind == QV_EVENT_WINDOW_CREATED;
        // Clients keep the application's children: tell them of the change as well.
        signal(b, kRootPath, kEventObject, "ChildrenChanged", created ? "add" : "remove", e->detail1, 0,
               [&](DBusMessageIter* it) {
                   DBusMessageIter v;
                   dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, "(so)", &v);
                   put_ref(b, &v, e->node);
                   dbus_message_iter_close_container(it, &v);
               });
        signal(b, path, kEventWindow, created ? "Create" : "Destroy", "", 0, 0, zero);
        break;
    }
    case QV_EVENT_WINDOW_ACTIVATED:
    case QV_EVENT_WINDOW_DEACTIVATED: {
        const bool on = e->kind == QV_EVENT_WINDOW_ACTIVATED;
        signal(b, path, kEventObject, "StateChanged", "active", on ? 1 : 0, 0, zero);
        signal(b, path, kEventWindow, on ? "Activate" : "Deactivate", "", 0, 0, zero);
        break;
    }
    case QV_EVENT_NAME:
        signal(b, path, kEventObject, "PropertyChange", "accessible-name", 0, 0,
               [&](DBusMessageIter* it) { put_variant_string(it, fetch(b->host->name, e->node)); });
        break;
    default:
        return;
    }
    dbus_connection_flush(b->conn);
}

const qv_a11y_module kModule = {QV_A11Y_ABI, start, fd, process, event, stop};

}  // namespace

extern "C" __attribute__((visibility("default"))) const qv_a11y_module* quorvel_atspi_module(void)
{
    return &kModule;
}
