/*
 * Puts the playing copy on the session bus as one object with two interfaces and passes bus calls
 * on to callbacks that steer the player. start() connects, registers the object and claims a name;
 * from then on look(), called from the copy's main loop, does the work. It stores the latest
 * CopyState, lets sd-bus dispatch what has arrived, then signals the properties that differ from
 * the previous look. Property reads are answered from that stored state; calls and volume writes
 * leave through MprisActions and show only in the state given to a later look(). Built without
 * sd-bus, the same methods are stubs.
 */
#include "player/resident/mpris.h"

#include <cstdio>
#include <string>
#include <poll.h>
#include <unistd.h>

#if LYROVANE_HAVE_SD_BUS
#include <systemd/sd-bus.h>
#endif

namespace lyrovane {

#if LYROVANE_HAVE_SD_BUS

namespace {
constexpr const char* kPath = "/org/mpris/MediaPlayer2";
constexpr const char* kRoot = "org.mpris.MediaPlayer2";
constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";
constexpr const char* kName = "org.mpris.MediaPlayer2.lyrovane";

// Multiplies before it divides, in 64 bits, so the fraction of a microsecond is dropped once at
// the end and not for each tick.
int64_t micros(uint32_t ticks)
{
    return int64_t(ticks) * kTickClockDivisor * 1000000 / kTickClockHz;
}

// file:// with every byte outside the unreserved set and '/' escaped.
std::string file_url(const std::string& path)
{
    std::string url = "file://";
    // The unsigned type keeps bytes from 0x80 up positive, so %02X prints exactly two digits and
    // buf has room for '%', both digits and the NUL. A space becomes %20, the UTF-8 pair C3 A9
    // becomes %C3%A9.
    for (unsigned char c : path) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '-'
            || c == '_' || c == '.' || c == '~') {
            url += char(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            url += buf;
        }
    }
    return url;
}

// D-Bus strings are UTF-8 without NUL: a name that is not has its odd
// bytes shown as '?'.
bool valid_utf8(const std::string& s)
{
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length of the sequence. 0 marks a stray continuation byte
        // (80-BF), the leads C0 and C1, which could only start overlong forms, and F5 and up,
        // which lie past U+10FFFF.
        const size_t n = c < 0x80    ? 1
            : c >= 0xC2 && c < 0xE0  ? 2
            : c >= 0xE0 && c < 0xF0  ? 3
            : c >= 0xF0 && c <= 0xF4 ? 4
                                     : 0;
        // Must come before the continuation bytes are read: a name cut off after C3 needs two
        // bytes and has one, so it fails here instead of being read past its end.
        if (n == 0 || i + n > s.size())
            return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

std::string utf8_or_mark(const std::string& s)
{
    if (valid_utf8(s))
        return s;
    std::string t = s;
    for (char& ch : t)
        if (static_cast<unsigned char>(ch) >= 0x80)
            ch = '?';
    return t;
}
} // namespace

// Handed to sd-bus as userdata, so it must keep its address while the slots are registered. It has
// no lock: the handlers run inside the sd-bus calls that look() makes, on the caller's thread.
struct Mpris::Impl {
    MprisActions actions;
    sd_bus* bus = nullptr;
    sd_bus_slot* slots[2] = {};
    CopyState state;
    uint32_t track = 0;
    // False until the first look(), which has no earlier state to compare with.
    bool have_state = false;

    const char* status() const
    {
        // The paused flag alone decides; there is no "Stopped" status here.
        if (state.paused)
            return "Paused";
        return "Playing";
    }
    std::string title() const
    {
        const size_t slash = state.song.rfind('/');
        return utf8_or_mark(slash == std::string::npos ? state.song : state.song.substr(slash + 1));
    }
    std::string track_id() const { return "/org/lyrovane/track/" + std::to_string(track); }

    static Impl* of(void* userdata) { return static_cast<Impl*>(userdata); }

    // One getter serves both interfaces and picks the answer by property name. The appended type
    // must match the signature in the vtable, and since the values go through varargs, their C
    // type must fit too: an int for "b", a double for "d", an int64_t for "x". A negative return
    // becomes an error reply.
    static int get(sd_bus* /*bus*/, const char* /*path*/, const char* /*iface*/, const char* property,
                   sd_bus_message* reply, void* userdata, sd_bus_error* /*error*/)
    {
        Impl& m = *of(userdata);
        const std::string p = property;
        if (p == "Identity")
            return sd_bus_message_append(reply, "s", "Lyrovane");
        if (p == "DesktopEntry")
            return sd_bus_message_append(reply, "s", "lyrovane-suite");
        if (p == "CanQuit" || p == "CanRaise" || p == "HasTrackList" || p == "CanSeek" || p == "CanGoNext"
            || p == "CanGoPrevious" || p == "Fullscreen" || p == "CanSetFullscreen")
            return sd_bus_message_append(reply, "b", 0);
        if (p == "CanPlay" || p == "CanPause" || p == "CanControl")
            return sd_bus_message_append(reply, "b", 1);
        // The 0 is the element count: an empty array.
        if (p == "SupportedUriSchemes" || p == "SupportedMimeTypes")
            return sd_bus_message_append(reply, "as", 0);
        if (p == "PlaybackStatus")
            return sd_bus_message_append(reply, "s", m.status());
        if (p == "LoopStatus")
            return sd_bus_message_append(reply, "s", m.state.repeat ? "Track" : "None");
        if (p == "Rate" || p == "MinimumRate" || p == "MaximumRate")
            return sd_bus_message_append(reply, "d", 1.0);
        if (p == "Shuffle")
            return sd_bus_message_append(reply, "b", 0);
        if (p == "Volume")
            return sd_bus_message_append(reply, "d", double(m.state.volume) / 255.0);
        if (p == "Position")
            return sd_bus_message_append(reply, "x", micros(m.state.position_ticks));
        if (p == "Metadata")
            return m.metadata(reply);
        return -EINVAL;
    }

    // Each step runs only if the one before succeeded, so the first error is what sd-bus gets
    // back.
    int metadata(sd_bus_message* reply) const
    {
        int r = sd_bus_message_open_container(reply, 'a', "{sv}");
        const std::string id = track_id(), title_ = title(), url = file_url(state.song);
        if (r >= 0)
            r = sd_bus_message_append(reply, "{sv}", "mpris:trackid", "o", id.c_str());
        if (r >= 0)
            r = sd_bus_message_append(reply, "{sv}", "xesam:title", "s", title_.c_str());
        if (r >= 0)
            r = sd_bus_message_append(reply, "{sv}", "xesam:url", "s", url.c_str());
        // With all bits set the length is left out rather than sent as a huge time; a length of 0
        // is still sent.
        if (r >= 0 && state.length_ticks != 0xFFFFFFFFu)
            r = sd_bus_message_append(reply, "{sv}", "mpris:length", "x", micros(state.length_ticks));
        if (r >= 0)
            r = sd_bus_message_close_container(reply);
        return r;
    }

    // The reverse of the "Volume" read, which divides by 255. The stored state is left alone here:
    // the new volume is signalled once look() is given a state that holds it.
    static int set_volume(sd_bus* /*bus*/, const char* /*path*/, const char* /*iface*/, const char* /*property*/,
                          sd_bus_message* value, void* userdata, sd_bus_error* /*error*/)
    {
        double v = 0;
        const int r = sd_bus_message_read(value, "d", &v);
        if (r < 0)
            return r;
        // Clamped first, so the result fits 0-255; adding 0.5 rounds to nearest. 0.5 gives 128,
        // 1.0 gives 255.5 and is cut to 255.
        v = v < 0 ? 0 : v > 1 ? 1 : v;
        if (of(userdata)->actions.volume)
            of(userdata)->actions.volume(int16_t(v * 255 + 0.5));
        return 1;
    }

    // Takes the method calls of both interfaces. An action that was not set falls through like an
    // unsupported method, and the caller still gets an empty reply instead of waiting for a
    // timeout.
    static int call(sd_bus_message* msg, void* userdata, sd_bus_error* /*error*/)
    {
        Impl& m = *of(userdata);
        const std::string member = sd_bus_message_get_member(msg);
        if (member == "Pause" && m.actions.pause)
            m.actions.pause(PAUSE_ON);
        else if (member == "Play" && m.actions.pause)
            m.actions.pause(PAUSE_OFF);
        else if (member == "PlayPause" && m.actions.pause)
            m.actions.pause(PAUSE_TOGGLE);
        else if (member == "Stop" && m.actions.stop)
            m.actions.stop();
        // Raise, Quit, Next, Previous, Seek, SetPosition, OpenUri: nothing
        // to do (the Can* properties say so).
        return sd_bus_reply_method_return(msg, "");
    }
};

namespace {
// Offset 0 makes sd-bus hand get() the Impl pointer itself. A name that look() signals has to be
// declared as emitting its change, or sd-bus refuses the signal.
#define LV_PROP(name, sig) SD_BUS_PROPERTY(name, sig, &Mpris::Impl::get, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE)
// Clients may cache these, so get() must answer them with fixed values.
#define LV_CONST(name, sig) SD_BUS_PROPERTY(name, sig, &Mpris::Impl::get, 0, SD_BUS_VTABLE_PROPERTY_CONST)

const sd_bus_vtable kRootTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Raise", "", "", &Mpris::Impl::call, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Quit", "", "", &Mpris::Impl::call, SD_BUS_VTABLE_UNPRIVILEGED),
    LV_CONST("CanQuit", "b"),
    LV_CONST("CanRaise", "b"),
    LV_CONST("HasTrackList", "b"),
    LV_CONST("Identity", "s"),
    LV_CONST("DesktopEntry", "s"),
    LV_CONST("SupportedUriSchemes", "as"),
    LV_CONST("SupportedMimeTypes", "as"),
    SD_BUS_VTABLE_END,
};

// Methods that do nothing are listed too, so that calling them gives an empty reply and not an
// unknown-method error.
const sd_bus_vtable kPlayerTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Next", "", "", &Mpris::Impl::call, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Previous", "", "", &Mpris::Impl::call, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Pause", "", "", &Mpris::Impl::call, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("PlayPause", "", "", &Mpris::Impl::call, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Stop", "", "", &Mpris::Impl::call, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Play", "", "", &Mpris::Impl::call, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Seek", "x", "", &Mpris::Impl::call, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SetPosition", "ox", "", &Mpris::Impl::call, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("OpenUri", "s", "", &Mpris::Impl::call, SD_BUS_VTABLE_UNPRIVILEGED),
    LV_PROP("PlaybackStatus", "s"),
    LV_PROP("LoopStatus", "s"),
    LV_CONST("Rate", "d"),
    LV_CONST("Shuffle", "b"),
    LV_PROP("Metadata", "a{sv}"),
    SD_BUS_WRITABLE_PROPERTY("Volume", "d", &Mpris::Impl::get, &Mpris::Impl::set_volume, 0,
                             SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    // Changes with the clock: read when asked, never signalled (as MPRIS has it).
    SD_BUS_PROPERTY("Position", "x", &Mpris::Impl::get, 0, SD_BUS_VTABLE_PROPERTY_EMITS_INVALIDATION),
    LV_CONST("MinimumRate", "d"),
    LV_CONST("MaximumRate", "d"),
    LV_CONST("CanGoNext", "b"),
    LV_CONST("CanGoPrevious", "b"),
    LV_CONST("CanPlay", "b"),
    LV_CONST("CanPause", "b"),
    LV_CONST("CanSeek", "b"),
    LV_CONST("CanControl", "b"),
    SD_BUS_VTABLE_END,
};
#undef LV_PROP
#undef LV_CONST
} // namespace

Mpris::Mpris(MprisActions actions) : impl_(std::make_unique<Impl>())
{
    impl_->actions = std::move(actions);
}

Mpris::~Mpris()
{
    if (!impl_->bus)
        return;
    // The slots go before the bus, because each holds a reference to it.
    for (sd_bus_slot* s : impl_->slots)
        sd_bus_slot_unref(s);
    sd_bus_flush_close_unref(impl_->bus);
}

bool Mpris::start()
{
    Impl& m = *impl_;
    // No session bus named: none is looked for (sd-bus would try the
    // user's default socket, which a headless run may lack anyway).
    if (sd_bus_open_user(&m.bus) < 0) {
        m.bus = nullptr;
        return false;
    }
    // Registered before the name is requested, so a client that sees the name appear finds the
    // object already there.
    if (sd_bus_add_object_vtable(m.bus, &m.slots[0], kPath, kRoot, kRootTable, &m) < 0
        || sd_bus_add_object_vtable(m.bus, &m.slots[1], kPath, kPlayer, kPlayerTable, &m) < 0) {
        sd_bus_flush_close_unref(m.bus);
        m.bus = nullptr;
        return false;
    }
    // A second copy of the user (another LYROVANE_INSTANCE) takes the
    // name MPRIS gives to further instances.
    if (sd_bus_request_name(m.bus, kName, 0) < 0) {
        // With flags 0 the request fails if the name is taken, without queueing for it. Process
        // 4242 then asks for org.mpris.MediaPlayer2.lyrovane.instance4242.
        const std::string other = std::string(kName) + ".instance" + std::to_string(int(::getpid()));
        if (sd_bus_request_name(m.bus, other.c_str(), 0) < 0) {
            for (sd_bus_slot*& s : m.slots)
                s = sd_bus_slot_unref(s);
            sd_bus_flush_close_unref(m.bus);
            m.bus = nullptr;
            return false;
        }
    }
    return true;
}

bool Mpris::look(const CopyState& state, uint32_t track)
{
    Impl& m = *impl_;
    if (!m.bus)
        return false;
    // Compared before the stored state is overwritten below. The track number catches the same
    // file loaded again, where name and length are equal.
    const bool song_changed =
        !m.have_state || track != m.track || state.song != m.state.song || state.length_ticks != m.state.length_ticks;
    const bool status_changed = !m.have_state || state.paused != m.state.paused;
    const bool volume_changed = !m.have_state || state.volume != m.state.volume;
    const bool loop_changed = !m.have_state || state.repeat != m.state.repeat;
    // Stored before anything is dispatched, so that reads handled below, and the values sent with
    // the signal, are the new ones.
    m.state = state;
    m.track = track;
    const bool first = !m.have_state;
    m.have_state = true;
    bool processed = false;
    // Bounded, so that a busy client cannot hold up the main loop; what is left waits for the next
    // look.
    for (int i = 0; i < 16; ++i) {
        const int r = sd_bus_process(m.bus, nullptr);
        if (r <= 0)
            break;
        processed = true;
    }
    // Nothing was told before, so there is no change to signal; clients read the first state by
    // asking.
    if (first)
        return processed;
    // Room for the four names below and the null that ends the list.
    const char* names[5] = {};
    int n = 0;
    if (status_changed)
        names[n++] = "PlaybackStatus";
    if (song_changed)
        names[n++] = "Metadata";
    if (volume_changed)
        names[n++] = "Volume";
    if (loop_changed)
        names[n++] = "LoopStatus";
    if (n > 0) {
        // Only names are passed: sd-bus calls get() for the values.
        sd_bus_emit_properties_changed_strv(m.bus, kPath, kPlayer, const_cast<char**>(names));
        // Sent now, as the main loop may go to sleep next.
        sd_bus_flush(m.bus);
    }
    return processed;
}

int Mpris::poll_fd() const
{
    return impl_->bus ? sd_bus_get_fd(impl_->bus) : -1;
}

short Mpris::poll_events() const
{
    if (!impl_->bus)
        return 0;
    const int e = sd_bus_get_events(impl_->bus);
    // An error or an empty set falls back to waiting for input.
    return short(e > 0 ? e : POLLIN);
}

#else // without sd-bus: the copy plays as without a session bus

struct Mpris::Impl {
    MprisActions actions;
};
Mpris::Mpris(MprisActions actions) : impl_(std::make_unique<Impl>())
{
    impl_->actions = std::move(actions);
}
Mpris::~Mpris() = default;
bool Mpris::start()
{
    return false;
}
// False also ends the main loop's repeated looks at once.
bool Mpris::look(const CopyState&, uint32_t)
{
    return false;
}
// -1 makes the main loop leave the bus out of its poll.
int Mpris::poll_fd() const
{
    return -1;
}
short Mpris::poll_events() const
{
    return 0;
}

#endif

} // namespace lyrovane
