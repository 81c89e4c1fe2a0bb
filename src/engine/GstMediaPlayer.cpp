#include "GstMediaPlayer.h"

#include <fcntl.h>
#include <gst/gst.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "DecodeInBursts.h"
#include "MpegAudio.h"
#include "OpenedFile.h"
#include "SinkInBatches.h"
#include "StreamVolume.h"

namespace vesk {
namespace {

// How long the streaming thread waits for a next file that the player is still
// trying, when the engine asks for it: it asks half a second to a second ahead of
// the end for long files (see DecodeInBursts), and what it has queued plays on
// meanwhile, so the wait stays below half a second and never runs the sink dry (a
// try takes some tens of milliseconds). Short files are read whole as soon as they
// start, before the player has named what follows.
constexpr auto kNextFileWait = std::chrono::milliseconds(400);
// A queued next file is heard at most a sink's buffer after its stream reaches the
// sink (and the hand-over is told then).
constexpr auto kHandOverWait = std::chrono::milliseconds(2500);

// A local file prerolls in a few tens of milliseconds; anything slower is treated as
// a file that cannot be played, so a bad file never holds the window for long.
constexpr GstClockTime kPrerollTimeout = 1500 * GST_MSECOND;

// playbin's GstPlayFlags: audio only, with its own software volume so that the
// volume works the same whatever the sink.
constexpr int kPlayFlagAudio = 1 << 1;
constexpr int kPlayFlagSoftVolume = 1 << 4;

// A sink on the sound server holds buffer-time of audio, written in periods of
// latency-time. PulseAudio sets its own sink's latency to (buffer - 2 periods) / 2:
// 120 ms in periods of 60 ms left it at its 0.5 ms minimum, where the server woke
// some 2,000 times a second, and short periods cost on every server, as each one
// wakes the client and the server. One second written in periods of 250 ms lets
// both sleep (the sink runs at its own latency, 50 ms for a null sink). There the
// volume and the balance are the stream's channel volumes (see StreamVolume),
// applied after that buffer, so a change is heard within the sink's latency.
constexpr gint64 kServerBufferMicroseconds = 1000'000;
constexpr gint64 kServerPeriodMicroseconds = kServerBufferMicroseconds / 4;
// Any other sound card sink (ALSA without a server) has the panorama and the volume
// in front of its buffer: 120 ms is heard in about 130 ms, in periods of 30 ms.
constexpr gint64 kDeviceBufferMicroseconds = 120'000;
constexpr gint64 kDevicePeriodMicroseconds = kDeviceBufferMicroseconds / 4;

// Whether the sink description can end on the sound server: the volume and the
// balance then go to the server, over a connection of the engine's own.
bool MayPlayOnServer(const std::string& sink) {
    return sink.find("autoaudiosink") != std::string::npos ||
           sink.find("pulsesink") != std::string::npos;
}

// The stream as the desktop's sound settings show it: named after the player, with
// its icon, as music (which the sound server's role rules go by), and marked so that
// the engine finds it among the server's streams.
void NameTheStream(GstElement* sink, const std::string& tag) {
    GstStructure* properties = gst_structure_new(
        "properties", "application.name", G_TYPE_STRING, "Vesk", "application.icon_name",
        G_TYPE_STRING, "org.vesk.Vesk", "media.role", G_TYPE_STRING, "music",
        StreamVolume::kProperty, G_TYPE_STRING, tag.c_str(), nullptr);
    g_object_set(sink, "stream-properties", properties, nullptr);
    gst_structure_free(properties);
}

// Sets a sink's buffer and period where it has them (a sound card's sink, which
// plays in real time): false for any other.
bool SetBuffer(GstElement* sink, gint64 buffer, gint64 period) {
    GObjectClass* type = G_OBJECT_GET_CLASS(sink);
    GParamSpec* bufferTime = g_object_class_find_property(type, "buffer-time");
    GParamSpec* latencyTime = g_object_class_find_property(type, "latency-time");
    if (!bufferTime || bufferTime->value_type != G_TYPE_INT64 || !latencyTime ||
        latencyTime->value_type != G_TYPE_INT64) {
        return false;
    }
    g_object_set(sink, "buffer-time", buffer, "latency-time", period, nullptr);
    return true;
}

// A file's name as the window shows an untitled track: without its folder and
// its last extension, in UTF-8 whatever the file system's bytes.
gchar* DisplayName(const std::string& path) {
    gchar* name = g_filename_display_basename(path.c_str());
    if (gchar* dot = std::strrchr(name, '.'); dot && dot != name) *dot = '\0';
    return name;
}

// The stream's name on the server is the track's title alone: the sink names it
// from the tags it is sent ("'Title' by 'Artist'" when there is an artist), so only
// the title reaches it. A stream that has told no title is named by its file
// (`file`); tags without a title go no further once one has been told.
GstPadProbeReturn OnlyTheTitle(GstPadProbeInfo* info, const std::string& file, bool& titled) {
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    GstTagList* tags = nullptr;
    gst_event_parse_tag(event, &tags);
    gchar* title = nullptr;
    if (tags && gst_tag_list_get_string(tags, GST_TAG_TITLE, &title)) {
        titled = true;
    } else if (!titled && !file.empty()) {
        title = DisplayName(file);
    } else {
        return GST_PAD_PROBE_DROP;
    }
    GstTagList* titleOnly = gst_tag_list_new(GST_TAG_TITLE, title, nullptr);
    gst_tag_list_set_scope(titleOnly, gst_tag_list_get_scope(tags));
    g_free(title);
    gst_event_unref(event);
    GST_PAD_PROBE_INFO_DATA(info) = gst_event_new_tag(titleOnly);
    return GST_PAD_PROBE_OK;
}

// A copy of a handler runs: it may replace itself while it runs.
void Tell(const std::function<void()>& handler) {
    if (const auto copy = handler) copy();
}

std::string TakeMessage(GError* error) {
    std::string text = error && error->message ? error->message : "unknown error";
    g_clear_error(&error);
    return text;
}

void InitGstreamer() {
    GError* error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
        throw MediaPlayerError("GStreamer cannot start: " + TakeMessage(error));
    }
}

// Tags chained at the start of a file: GStreamer strips each with a demuxer of its
// own and typefinds again, a millisecond apiece, so 5,000 empty ones hold the load
// until its time-out. Real files carry one, now and then two.
constexpr int kMaxTags = 16;

// What the engine cannot be given, from the tags around the audio.
//
// GStreamer's tag demuxers add the header bytes to a tag's size field in 32 bits and
// assert, which aborts the whole process, when the sum wraps below a header's size.
// An ID3v2 size that is not syncsafe is taken as it stands, so the size bytes
// FF FF FF F6 to FF FF FF FF wrap (EC to F5 with the footer flag); an APE tag's size
// of FFFFFFE0 or more wraps, wherever it stands in the chains of tags at either end
// (each demuxer strips one tag and the next one finds the tag behind it). Such a
// file can never be played: it is refused before the engine sees it, as is a chain
// of more tags than any file carries.
void RefuseWhatTheEngineCannotTake(const AudioSpan& span, const std::string& path) {
    if (const auto& id3 = span.unfollowedID3v2; id3 && !id3->SizeIsSyncsafe()) {
        const std::uint32_t header = ID3v2Header::kBytes;
        const std::uint32_t tagBytes = id3->sizeField + header + (id3->HasFooter() ? header : 0);
        if (tagBytes < header) throw MediaPlayerError(path + " has a broken ID3v2 header");
    }
    if (span.largestApeSize.value_or(0) >= 0xFFFFFFE0u) {
        throw MediaPlayerError(path + " has a broken APE tag");
    }
    if (span.startTags > kMaxTags || span.endTags > kMaxTags) {
        throw MediaPlayerError(path + " has more tags than a file carries");
    }
}

// Where the audio of an opened file lies, checked as above, both for a load and for
// the next file queued. The descriptor stays the caller's.
AudioSpan PlayableAudioSpan(int fd, const std::string& name) {
    const off_t size = CheckPlayableFile(fd, name);
    AudioSpan span = FindAudioSpan(fd, size, kMaxTags + 1);
    RefuseWhatTheEngineCannotTake(span, name);
    return span;
}

// Takes a descriptor over, closing it on every way out unless released.
struct OwnedFd {
    int fd;
    ~OwnedFd() {
        if (fd >= 0) close(fd);
    }
    int Release() { return std::exchange(fd, -1); }
};

// The URI by which the engine reads an opened file: the descriptor's name, so that
// it reads the file that was checked, whatever the path names by then.
gchar* DescriptorUri(int fd, GError** error) {
    const std::string opened = "/proc/self/fd/" + std::to_string(fd);
    return gst_filename_to_uri(opened.c_str(), error);
}

// Drops whatever is waiting on the bus, so none of it lands on what comes next.
void DropBusMessages(GstElement* pipeline) {
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_set_flushing(bus, TRUE);
    gst_bus_set_flushing(bus, FALSE);
    gst_object_unref(bus);
}

// The length of an MPEG audio file from its frames, which is right from the start
// for constant and variable bitrates alike; GStreamer knows it only from an
// Xing/Info/VBRI frame, and without one guesses from the first frame's bitrate.
std::optional<std::int64_t> CountedDuration(int fd, const AudioSpan& span) {
    auto length = CountMpegAudio(fd, span);
    if (!length) length = CountFreeFormatMpegAudio(fd, span);
    if (!length || length->frames == 0) return std::nullopt;
    return static_cast<std::int64_t>(std::llround(length->seconds * GST_SECOND));
}

}  // namespace

GstMediaPlayer::GstMediaPlayer(const std::string& sinkDescription)
    : sinkDescription_(sinkDescription) {}

GstMediaPlayer::~GstMediaPlayer() {
    if (keeper_) {
        gst_element_set_state(keeper_, GST_STATE_NULL);
        gst_object_unref(keeper_);
    }
    if (!playbin_) {
        CloseFile();
        return;
    }
    if (sampler_) g_source_remove(sampler_);
    CancelHandOver();
    {
        const std::lock_guard<std::mutex> lock(nextLock_);
        ++nextHeld_;  // no streaming thread waits for a next file any more
    }
    nextChanged_.notify_all();
    GstBus* bus = gst_element_get_bus(playbin_);
    gst_bus_remove_watch(bus);
    gst_object_unref(bus);
    gst_element_set_state(playbin_, GST_STATE_NULL);
    gst_object_unref(panorama_);
    gst_object_unref(format_);
    gst_object_unref(playbin_);
    CloseFile();
    DropNext();
    if (nextSegment_) gst_segment_free(nextSegment_);
}

// Only once the pipeline is down: until then the engine may still open the file
// through the descriptor's name.
void GstMediaPlayer::CloseFile() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

void GstMediaPlayer::EnsurePipeline() {
    if (playbin_) return;
    InitGstreamer();
    // The sample rate is held at the first track's over a run of tracks handed over
    // one to the next (see KeepOutputRate); the panorama always gives two channels.
    // The converters playbin puts in front of its audio sink do the converting: a
    // pair of our own here would be two more elements that every buffer passes
    // through, and each costs CPU all the time a track plays.
    const std::string description =
        "capsfilter name=fmt ! "
        "audiopanorama name=bal method=simple ! " +
        sinkDescription_;
    GError* error = nullptr;
    GstElement* sinkBin = gst_parse_bin_from_description(description.c_str(), TRUE, &error);
    if (!sinkBin || error) {
        if (sinkBin) gst_object_unref(gst_object_ref_sink(sinkBin));
        throw MediaPlayerError("bad audio sink \"" + sinkDescription_ +
                               "\": " + TakeMessage(error));
    }
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    if (!playbin) {
        gst_object_unref(gst_object_ref_sink(sinkBin));
        throw MediaPlayerError("GStreamer has no playbin");
    }
    g_object_set(playbin, "audio-sink", sinkBin, "flags", kPlayFlagAudio | kPlayFlagSoftVolume,
                 nullptr);
    g_signal_connect(playbin, "deep-element-added", G_CALLBACK(&GstMediaPlayer::OnElementAdded),
                     this);
    g_signal_connect(playbin, "about-to-finish", G_CALLBACK(&GstMediaPlayer::OnAboutToFinish),
                     this);
    panorama_ = gst_bin_get_by_name(GST_BIN(sinkBin), "bal");
    format_ = gst_bin_get_by_name(GST_BIN(sinkBin), "fmt");
    if (GstPad* pad = gst_element_get_static_pad(panorama_, "sink")) {
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_DATA_DOWNSTREAM,
                          reinterpret_cast<GstPadProbeCallback>(&GstMediaPlayer::OnSinkData), this,
                          nullptr);
        gst_object_unref(pad);
    }
    playbin_ = static_cast<GstElement*>(gst_object_ref_sink(playbin));
    GstBus* bus = gst_element_get_bus(playbin_);
    gst_bus_add_watch(bus, reinterpret_cast<GstBusFunc>(&GstMediaPlayer::BusCallback), this);
    gst_object_unref(bus);
    if (MayPlayOnServer(sinkDescription_) && !streamVolume_) MakeStreamVolume();
    SampleSoon();
    ApplyLevels();
}

void GstMediaPlayer::MakeStreamVolume() {
    static unsigned streams = 0;
    const std::string tag = std::to_string(getpid()) + "." + std::to_string(++streams);
    streamVolume_ = std::make_unique<StreamVolume>(tag, [this] {
        onServer_ = false;
        ApplyLevels();
        // (A server that is not there at all fails inside the constructor.)
        if (streamVolume_ && streamVolume_->WasReady() && serverLost_) serverLost_();
    });
}

bool GstMediaPlayer::ConnectSoundServer() {
    if (!MayPlayOnServer(sinkDescription_)) return false;
    InitGstreamer();
    if (!streamVolume_) MakeStreamVolume();
    if (keeper_) return true;
    GstElement* sink = gst_element_factory_make("pulsesink", nullptr);
    if (!sink) return true;
    gst_object_ref_sink(sink);
    // Ready, a sink holds its connection to the server (no stream yet).
    if (gst_element_set_state(sink, GST_STATE_READY) == GST_STATE_CHANGE_SUCCESS) {
        keeper_ = sink;
    } else {
        gst_element_set_state(sink, GST_STATE_NULL);
        gst_object_unref(sink);
    }
    return true;
}

// In whichever thread builds that part of the pipeline (a streaming thread for the
// sink): playbin's queue in front of the sink decodes in bursts (and on the sound
// server hands the sink batches), and the sink gets its buffer, and on the sound
// server its name and mark.
void GstMediaPlayer::OnElementAdded(GstElement*, GstElement*, GstElement* element, void* self) {
    auto* me = static_cast<GstMediaPlayer*>(self);
    if (g_strcmp0(GST_OBJECT_NAME(element), "aqueue") == 0) {
        GstElementFactory* factory = gst_element_get_factory(element);
        if (factory && g_strcmp0(GST_OBJECT_NAME(factory), "queue") == 0) {
            DecodeInBursts(element);
            SinkInBatches(element, &me->batched_);
        }
        return;
    }
    if (!GST_OBJECT_FLAG_IS_SET(element, GST_ELEMENT_FLAG_SINK)) return;
    GstElementFactory* factory = gst_element_get_factory(element);
    const bool server = factory && g_strcmp0(GST_OBJECT_NAME(factory), "pulsesink") == 0 &&
                        me->streamVolume_ && me->streamVolume_->Usable();
    bool buffered = false;
    if (server) {
        NameTheStream(element, me->streamVolume_->Tag());
        buffered = SetBuffer(element, kServerBufferMicroseconds, kServerPeriodMicroseconds);
    } else {
        buffered = SetBuffer(element, kDeviceBufferMicroseconds, kDevicePeriodMicroseconds);
    }
    me->onServer_ = server;
    me->bufferedSink_ = buffered;
    me->batched_ = server && buffered;
}

// Each sample names when the next one is due.
int GstMediaPlayer::SampleCallback(void* self) {
    auto* me = static_cast<GstMediaPlayer*>(self);
    me->sampler_ = g_timeout_add(me->Sample(), &GstMediaPlayer::SampleCallback, me);
    return G_SOURCE_REMOVE;
}

// After whatever may leave something to note: a load, a seek, a Play, a hand-over.
void GstMediaPlayer::SampleSoon() {
    if (sampler_) g_source_remove(sampler_);
    sampler_ = g_timeout_add(kSamplePeriodMs, &GstMediaPlayer::SampleCallback, this);
}

// What the getters read but may not write: a finished seek, the engine's figure for
// the duration, and the counted length grown to what the engine plays past it.
// Returns the milliseconds until the next sample: a track that plays on inside its
// counted length leaves nothing to note until it nears that length, and each
// wake-up of the engine costs about 0.3 ms of CPU, a fifth of what decoding a
// second of audio costs.
unsigned GstMediaPlayer::Sample() {
    // Nothing moves on from here but a load, a Play or a seek, and each samples soon.
    if (stream_ == Stream::kNothingOpen || engine::PipelineDown(stream_) || engine::AtEnd(stream_))
        return kLongestSampleGapMs;
    if (seekTarget_ &&
        gst_element_get_state(playbin_, nullptr, nullptr, 0) == GST_STATE_CHANGE_SUCCESS) {
        seekTarget_.reset();
    }
    NoteDuration();
    if (seekTarget_) return kSamplePeriodMs;
    // Paused or stopped, a player left with a track loaded would otherwise wake the
    // engine four times a second for as long as it stays so.
    if (stream_ != Stream::kPlaying) return KnownDuration() ? kLongestSampleGapMs : kSamplePeriodMs;
    gint64 position = 0;
    if (!gst_element_query_position(playbin_, GST_FORMAT_TIME, &position)) return kSamplePeriodMs;
    // Just after a hand-over the engine may still answer the last track's position:
    // until it answers one inside this track, it grows nothing.
    if (!positionSettled_) {
        if (countedDuration_ && position > *countedDuration_) return kSamplePeriodMs;
        positionSettled_ = true;
    }
    // The count passes over damage it cannot read past; whatever the engine still
    // plays after it is part of the track all the same.
    if (countedDuration_ && position > *countedDuration_) countedDuration_ = position;
    if (!countedDuration_) return kSamplePeriodMs;
    // Playing, the position moves a second a second: it cannot pass the count sooner.
    const std::int64_t aheadMs = (*countedDuration_ - position) / GST_MSECOND;
    return static_cast<unsigned>(
        std::clamp<std::int64_t>(aheadMs - kSamplePeriodMs, kSamplePeriodMs, kLongestSampleGapMs));
}

void GstMediaPlayer::NoteDuration() {
    if (countedDuration_) return;
    if (const auto queried = QueryDuration()) lastDuration_ = queried;
}

int GstMediaPlayer::BusCallback(GstBus*, GstMessage* message, void* self) {
    // Nothing may unwind through GLib's dispatch: a failure in the end-of-stream
    // handler ends that handler only.
    try {
        static_cast<GstMediaPlayer*>(self)->OnMessage(message);
    } catch (...) {
    }
    return G_SOURCE_CONTINUE;
}

void GstMediaPlayer::OnMessage(GstMessage* message) {
    if (stream_ == Stream::kNothingOpen || engine::PipelineDown(stream_)) return;
    switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_EOS: {
            gint64 position = 0;
            NoteDuration();
            if (gst_element_query_position(playbin_, GST_FORMAT_TIME, &position) &&
                positionSettled_) {
                if (!KnownDuration()) lastDuration_ = position;
                // What played after damage the count could not pass is the track's too.
                if (countedDuration_ && position > *countedDuration_) countedDuration_ = position;
            }
            // Paused at the end, so that a seek from here does not start it playing.
            gst_element_set_state(playbin_, GST_STATE_PAUSED);
            // A queued next file that never started (the engine could not play
            // it): the loaded one is prepared again, as after a failure.
            const bool down = ForgetNext();
            if (down) DropNext();
            seekTarget_.reset();
            Move(down ? StreamEvent::kFailed : StreamEvent::kEnded);
            Tell(endOfStream_);  // last: the handler may load the next file
            break;
        }
        case GST_MESSAGE_ERROR:
            // A file that went bad while loaded (truncated, removed from a dead disk):
            // treat it as ended, so the player moves on; Play tries it again.
            NoteDuration();
            gst_element_set_state(playbin_, GST_STATE_NULL);
            if (ForgetNext()) DropNext();
            seekTarget_.reset();
            Move(StreamEvent::kFailed);
            Tell(endOfStream_);
            break;
        case GST_MESSAGE_DURATION_CHANGED:
            NoteDuration();
            break;
        case GST_MESSAGE_ASYNC_DONE:
            // A seek has prerolled at its target: the position is the engine's again.
            if (GST_MESSAGE_SRC(message) == GST_OBJECT(playbin_)) seekTarget_.reset();
            break;
        case GST_MESSAGE_STREAM_START: {
            // The loaded file's own start comes first; a stream of another group
            // after it is the next file's.
            guint group = 0;
            if (!gst_message_parse_group_id(message, &group)) break;
            if (!streamGroup_) {
                streamGroup_ = group;
            } else if (*streamGroup_ != group) {
                streamGroup_ = group;
                HandOverWhenHeard();
            }
            break;
        }
        default:
            break;
    }
}

void GstMediaPlayer::Unload() {
    CancelHandOver();
    Move(StreamEvent::kUnloaded);
    seekTarget_.reset();
    countedDuration_.reset();
    lastDuration_.reset();
    positionSettled_ = true;
    if (playbin_) {
        gst_element_set_state(playbin_, GST_STATE_NULL);
        DropBusMessages(playbin_);  // what the previous file left there
    }
    CloseFile();
    DropNext();
    streamGroup_.reset();
}

// A flushing seek or a Stop restarts the stream; an end-of-stream message the stream
// posted before that, and that the event loop has not yet delivered, no longer holds.
// One that came after it is the seek's own (a seek to the very end ends at once, and
// on a busy machine that end can be on the bus before the seek call returns): it
// carries the seek's sequence number, and stays.
bool GstMediaPlayer::FlushingSeek(std::int64_t target, bool accurate) {
    const auto flags =
        static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | (accurate ? GST_SEEK_FLAG_ACCURATE : 0));
    GstEvent* seek = gst_event_new_seek(1.0, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET, target,
                                        GST_SEEK_TYPE_NONE, 0);
    const guint32 seqnum = gst_event_get_seqnum(seek);
    const bool sent = gst_element_send_event(playbin_, seek);
    GstBus* bus = gst_element_get_bus(playbin_);
    std::vector<GstMessage*> fresh;
    while (GstMessage* end = gst_bus_pop_filtered(bus, GST_MESSAGE_EOS)) {
        if (sent && gst_message_get_seqnum(end) == seqnum)
            fresh.push_back(end);
        else
            gst_message_unref(end);
    }
    for (GstMessage* end : fresh) gst_bus_post(bus, end);
    gst_object_unref(bus);
    if (!sent) return false;
    seekTarget_ = target;
    Move(StreamEvent::kSeek);
    SampleSoon();
    return true;
}

void GstMediaPlayer::Preroll() {
    GstStateChangeReturn result = gst_element_set_state(playbin_, GST_STATE_PAUSED);
    if (result != GST_STATE_CHANGE_FAILURE) {
        result = gst_element_get_state(playbin_, nullptr, nullptr, kPrerollTimeout);
    }
    if (result == GST_STATE_CHANGE_SUCCESS || result == GST_STATE_CHANGE_NO_PREROLL) {
        streamGroup_ = PlayingGroup();
        ApplyLevels();  // the sink is known now: on the server or not
        return;
    }

    std::string why = "took too long to open";
    if (result == GST_STATE_CHANGE_FAILURE) {
        why = "cannot be played";
        GstBus* bus = gst_element_get_bus(playbin_);
        if (GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            why = TakeMessage(error);
            gst_message_unref(message);
        }
        gst_object_unref(bus);
    }
    Unload();
    throw MediaPlayerError("cannot play " + path_ + ": " + why);
}

void GstMediaPlayer::SetStartOnLoad(bool flag) { startOnLoad_ = flag; }

void GstMediaPlayer::SetFileName(const std::string& path) {
    int fd = -1;
    try {
        fd = OpenPlayableFile(path);
    } catch (...) {
        path_ = path;
        Unload();
        throw;
    }
    LoadOpened(fd, path);
}

void GstMediaPlayer::LoadOpened(int descriptor, const std::string& name) {
    OwnedFd opened{descriptor};
    const HoldNext hold(*this);
    const bool keep = HoldsAtItsStart(opened.fd);
    path_ = name;
    std::optional<unsigned> group;
    {
        const std::lock_guard<std::mutex> lock(nextLock_);
        loadedName_ = name;
        group = sinkGroup_;
    }
    if (keep) {
        // The player's play command loads the file played to its end again: it
        // stays as it is, rewound at Play, and is heard as soon as after a Pause.
        DropNext();  // a load forgets what followed; the stream stays in its group
        {
            const std::lock_guard<std::mutex> lock(nextLock_);
            sinkGroup_ = group;
        }
        SampleSoon();
        if (startOnLoad_) Play();
        return;
    }
    Unload();
    const AudioSpan span = PlayableAudioSpan(opened.fd, name);
    EnsurePipeline();
    fd_ = opened.Release();
    GError* error = nullptr;
    gchar* uri = DescriptorUri(fd_, &error);
    if (!uri) throw MediaPlayerError("cannot open " + name + ": " + TakeMessage(error));
    g_object_set(playbin_, "uri", uri, nullptr);
    g_free(uri);
    FreeOutputRate();
    Preroll();
    KeepOutputRate();
    ownOutputRate_ = true;
    loadedStamp_ = StampOf(fd_);
    Move(StreamEvent::kLoaded);
    countedDuration_ = CountedDuration(fd_, span);
    SampleSoon();
    if (startOnLoad_) Play();
}

// Whether the file opened as `fd` is the one loaded, unchanged, rewound after its
// end, at its own output rate (a handed-over file plays at the rate of the one
// before it). Not a file stopped while it played: its Stop flushed the sound
// server's stream, and what is written into it after a flush lands where the
// server has mixed ahead already; a sink that cannot rewind drops it, the first
// tens of milliseconds of the track. A stream made anew is heard whole.
bool GstMediaPlayer::HoldsAtItsStart(int fd) const {
    if (fd_ < 0 || !ownOutputRate_ || !loadedStamp_ || stream_ != Stream::kRewound) return false;
    return StampOf(fd) == loadedStamp_;
}

std::string GstMediaPlayer::GetFileName() const { return path_; }

void GstMediaPlayer::Play() {
    if (stream_ == Stream::kNothingOpen) throw MediaPlayerError("nothing is open to play");
    if (stream_ == Stream::kPlaying) return;
    if (engine::PipelineDown(stream_)) {
        Move(StreamEvent::kPrerolled);
        Preroll();
    }
    if (engine::AtEnd(stream_) || stream_ == Stream::kRewound) FlushingSeek(0, false);
    if (gst_element_set_state(playbin_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        throw MediaPlayerError("cannot play " + path_);
    }
    Move(StreamEvent::kPlay);
    SampleSoon();
}

void GstMediaPlayer::Pause() {
    if (stream_ != Stream::kPlaying) return;
    const HoldNext hold(*this);
    if (hold.armed) {
        // The engine reads the next file already: back to the loaded one, here.
        const auto here = static_cast<std::int64_t>(std::llround(GetPosition() * GST_SECOND));
        try {
            RestoreLoaded();
        } catch (const MediaPlayerError&) {
            return;  // it cannot be opened again: nothing is open
        }
        FlushingSeek(here, true);
    }
    gst_element_set_state(playbin_, GST_STATE_PAUSED);
    Move(StreamEvent::kPause);
}

void GstMediaPlayer::Stop() {
    if (stream_ == Stream::kNothingOpen) return;
    const HoldNext hold(*this);
    if (hold.armed) {
        try {
            RestoreLoaded();
        } catch (const MediaPlayerError&) {
            return;  // it cannot be opened again: nothing is open
        }
    }
    seekTarget_.reset();
    Move(StreamEvent::kStop);
    // After a failure the pipeline is down; it prerolls at the start on the next Play.
    // Played to its end, the stream stands still already: it is rewound when it
    // next plays, so a Stop between two tracks costs nothing, and a sink that
    // writes a file keeps what it wrote.
    if (stream_ != Stream::kStopped) return;
    gst_element_set_state(playbin_, GST_STATE_PAUSED);
    FlushingSeek(0, false);
}

engine::State GstMediaPlayer::GetState() const { return engine::StateOf(stream_); }

void GstMediaPlayer::Move(StreamEvent event) {
    if (const auto to = engine::After(stream_, event)) {
        stream_ = *to;
        return;
    }
    ++refusedMoves_;
    std::fprintf(stderr, "vesk-engine: no move from %s for event %d\n", engine::Name(stream_),
                 static_cast<int>(event));
}

std::optional<std::int64_t> GstMediaPlayer::QueryDuration() const {
    gint64 duration = 0;
    if (!playbin_ || engine::PipelineDown(stream_) ||
        !gst_element_query_duration(playbin_, GST_FORMAT_TIME, &duration) || duration <= 0) {
        return std::nullopt;
    }
    return duration;
}

std::optional<std::int64_t> GstMediaPlayer::KnownDuration() const {
    if (countedDuration_) return countedDuration_;
    if (const auto queried = QueryDuration()) return queried;
    return lastDuration_;
}

double GstMediaPlayer::GetPosition() const {
    if (stream_ == Stream::kNothingOpen) return 0;
    const auto duration = KnownDuration();
    std::int64_t position = 0;
    if (engine::AtEnd(stream_)) {
        position = duration.value_or(0);
    } else if (engine::PipelineDown(stream_) || stream_ == Stream::kRewound) {
        position = 0;
    } else {
        gint64 queried = 0;
        const bool seeking = seekTarget_ && gst_element_get_state(playbin_, nullptr, nullptr, 0) !=
                                                GST_STATE_CHANGE_SUCCESS;
        bool nextInSink = false;
        const auto untilNext = bufferedSink_ ? UntilNextHeard(&nextInSink) : std::nullopt;
        if (seeking) {
            position = *seekTarget_;
        } else if (nextInSink && duration) {
            // The sink plays out the loaded file; its position is counted in the
            // next file's already. Until the next file's first buffer tells when
            // it is heard, the position stands.
            position = untilNext ? *duration - std::max<std::int64_t>(*untilNext, 0)
                                 : std::max(lastPosition_, std::int64_t{0});
        } else if (gst_element_query_position(playbin_, GST_FORMAT_TIME, &queried)) {
            position = queried;
            // The last track's position, answered just after a hand-over, is not
            // this track's end.
            if (!positionSettled_ && duration && position > *duration) position = 0;
        }
    }
    // At the end GStreamer can report a few microseconds past the duration.
    if (duration) position = std::min(position, *duration);
    lastPosition_ = position;
    return static_cast<double>(std::max<std::int64_t>(position, 0)) / GST_SECOND;
}

void GstMediaPlayer::SetPosition(double seconds) {
    if (stream_ == Stream::kNothingOpen) return;
    // A seek while the engine reads the next file ahead would land in that file:
    // the loaded one is prepared again and the seek goes there. The next file
    // is opened again when this one runs out anew.
    const HoldNext hold(*this);
    const bool resume = hold.armed && stream_ == Stream::kPlaying;
    if (hold.armed) RestoreLoaded();
    if (engine::PipelineDown(stream_)) {
        Move(StreamEvent::kPrerolled);
        Preroll();
    }
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    auto target = static_cast<std::int64_t>(std::llround(seconds * GST_SECOND));
    if (const auto duration = KnownDuration()) target = std::min(target, *duration);
    if (!FlushingSeek(target, true)) throw MediaPlayerError("cannot seek in " + path_);
    if (resume) gst_element_set_state(playbin_, GST_STATE_PLAYING);
}

double GstMediaPlayer::GetDuration() const {
    if (stream_ == Stream::kNothingOpen) return 0;
    return static_cast<double>(KnownDuration().value_or(0)) / GST_SECOND;
}

void GstMediaPlayer::SetNextFileName(const std::string& path) {
    if (path.empty()) {
        ReleaseNext();
        return;
    }
    int fd = -1;
    try {
        fd = OpenPlayableFile(path);
    } catch (const MediaPlayerError&) {
        ReleaseNext();  // left to an ordinary end and the player's own load
        return;
    }
    SetNextOpened(fd, path);
}

// The next file is opened, checked and counted here, on the thread that drives the
// control; the streaming thread that later queues it only takes what is ready.
void GstMediaPlayer::SetNextOpened(int descriptor, const std::string& name) {
    OwnedFd opened{descriptor};
    std::optional<std::int64_t> duration;
    try {
        const AudioSpan span = PlayableAudioSpan(opened.fd, name);
        duration = CountedDuration(opened.fd, span);
    } catch (const MediaPlayerError&) {
    }
    // Only MPEG audio is queued: what the count finds no frames in may fail in the
    // engine, and a failure of the next file would cut this one short.
    if (!duration) {
        ReleaseNext();
        return;
    }
    bool another = false;
    {
        const std::lock_guard<std::mutex> lock(nextLock_);
        another = nextArmed_ && name != nextPath_;
    }
    if (another) TakeBackFromSink();
    int old = -1;
    {
        const std::lock_guard<std::mutex> lock(nextLock_);
        if (nextArmed_) {
            // The engine reads the queued one already: it is not heard unless it is
            // the one named again, and this one is left to the player's own load.
            nextUnwanted_ = name != nextPath_;
            nextPending_ = false;
            return;
        }
        old = std::exchange(nextFd_, opened.Release());
        nextPath_ = name;
        nextDuration_ = duration;
        nextPending_ = false;
    }
    nextChanged_.notify_all();
    if (old >= 0) close(old);
}

void GstMediaPlayer::ExpectNext(bool coming) {
    {
        const std::lock_guard<std::mutex> lock(nextLock_);
        nextPending_ = coming;
    }
    nextChanged_.notify_all();
}

// While a command runs, the streaming thread queues no next file, so the command
// acts on the loaded file alone; `armed` tells whether one was queued before it.
GstMediaPlayer::HoldNext::HoldNext(GstMediaPlayer& player) : player_(player) {
    {
        const std::lock_guard<std::mutex> lock(player_.nextLock_);
        ++player_.nextHeld_;
        armed = player_.nextArmed_;
    }
    player_.nextChanged_.notify_all();
}

GstMediaPlayer::HoldNext::~HoldNext() {
    const std::lock_guard<std::mutex> lock(player_.nextLock_);
    --player_.nextHeld_;
}

// In a streaming thread, when the loaded file's data has all been read (about a
// second before it is heard to its end): the next file, opened, checked and counted
// beforehand, becomes playbin's next URI, and the engine decodes it from here on.
// Nothing here touches a file: the lock is held for a few assignments only.
void GstMediaPlayer::OnAboutToFinish(GstElement* playbin, void* self) {
    auto* me = static_cast<GstMediaPlayer*>(self);
    std::unique_lock<std::mutex> lock(me->nextLock_);
    // Asked for what follows the queued next file, whose stream the sink holds but
    // has not yet played: the player names what follows it once it is heard.
    me->nextChanged_.wait_for(lock, kHandOverWait,
                              [me] { return me->nextHeld_ > 0 || !me->nextArmed_; });
    // A next file that is on its way (being tried by the player) is waited for a
    // little: what is queued downstream plays on meanwhile. A command ends the wait.
    me->nextChanged_.wait_for(lock, kNextFileWait, [me] {
        return me->nextHeld_ > 0 || me->nextFd_ >= 0 || !me->nextPending_;
    });
    if (me->nextHeld_ > 0 || me->nextFd_ < 0 || me->nextArmed_) return;
    gchar* uri = DescriptorUri(me->nextFd_, nullptr);
    if (!uri) return;
    me->nextArmed_ = true;
    me->nextUnwanted_ = false;
    g_object_set(playbin, "uri", uri, nullptr);
    g_free(uri);
}

// In a streaming thread, for everything on its way into the sink bin. A queued next
// file that is no longer wanted (the player named another, or none, after the engine
// had started reading it) must not be heard, and the loaded file must not be cut:
// where its stream would start, the sink gets an end of stream instead, and
// whatever else that stream sends is dropped. The sink plays out the loaded file
// and the control ends as at any end.
int GstMediaPlayer::OnSinkData(GstPad*, GstPadProbeInfo* info, void* self) {
    auto* me = static_cast<GstMediaPlayer*>(self);
    const std::lock_guard<std::mutex> lock(me->nextLock_);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(event) == GST_EVENT_TAG && me->onServer_ && !me->droppedGroup_)
            return OnlyTheTitle(info, me->streamName_, me->streamTitled_);
        if (GST_EVENT_TYPE(event) == GST_EVENT_STREAM_START) {
            guint group = 0;
            const bool grouped = gst_event_parse_group_id(event, &group);
            const bool another = me->sinkGroup_ && grouped && *me->sinkGroup_ != group;
            if (another && me->nextArmed_ && me->nextUnwanted_) {
                me->droppedGroup_ = group;
                gst_event_unref(event);
                GST_PAD_PROBE_INFO_DATA(info) = gst_event_new_eos();
                return GST_PAD_PROBE_OK;
            }
            if (grouped) me->sinkGroup_ = group;
            me->droppedGroup_.reset();
            me->streamName_ = another && me->nextArmed_ ? me->nextPath_ : me->loadedName_;
            me->streamTitled_ = false;
            // When the next file is heard is known from its first buffer.
            me->awaitingNextStart_ = another;
            me->nextHeardAt_.reset();
            if (me->nextSegment_) gst_segment_free(std::exchange(me->nextSegment_, nullptr));
            return GST_PAD_PROBE_OK;
        }
        if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT && me->awaitingNextStart_ &&
            !me->droppedGroup_) {
            const GstSegment* segment = nullptr;
            gst_event_parse_segment(event, &segment);
            if (me->nextSegment_) gst_segment_free(me->nextSegment_);
            me->nextSegment_ = gst_segment_copy(segment);
        }
        if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) return GST_PAD_PROBE_OK;
    }
    if (me->droppedGroup_) return GST_PAD_PROBE_DROP;
    if (me->awaitingNextStart_ && me->nextSegment_) {
        GstBuffer* first = nullptr;
        if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER)
            first = GST_PAD_PROBE_INFO_BUFFER(info);
        else if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER_LIST)
            first = gst_buffer_list_get(GST_PAD_PROBE_INFO_BUFFER_LIST(info), 0);
        if (first && GST_BUFFER_PTS_IS_VALID(first)) {
            const guint64 at = gst_segment_to_running_time(me->nextSegment_, GST_FORMAT_TIME,
                                                           GST_BUFFER_PTS(first));
            if (at != GST_CLOCK_TIME_NONE) me->nextHeardAt_ = static_cast<std::int64_t>(at);
            me->awaitingNextStart_ = false;
        }
    }
    return GST_PAD_PROBE_OK;
}

// How long until the next file's first sample is heard (at most zero once it is),
// from the pipeline's clock; unknown until its first buffer has reached the sink bin.
// `inSink` tells whether its stream has reached the sink at all.
std::optional<std::int64_t> GstMediaPlayer::UntilNextHeard(bool* inSink) const {
    std::optional<std::int64_t> at;
    {
        const std::lock_guard<std::mutex> lock(nextLock_);
        at = nextHeardAt_;
        if (inSink) *inSink = nextArmed_ && (awaitingNextStart_ || at);
    }
    if (!at) return std::nullopt;
    GstClock* clock = gst_element_get_clock(playbin_);
    if (!clock) return std::nullopt;
    const auto now =
        static_cast<std::int64_t>(gst_clock_get_time(clock) - gst_element_get_base_time(playbin_));
    gst_object_unref(clock);
    return *at - now;
}

// The next file's stream has reached the sink. A sound card's sink still holds up to
// a buffer of the loaded file: the hand-over is told when the next one is heard, so
// the window does not show the next track while this one still plays.
void GstMediaPlayer::HandOverWhenHeard() {
    handOverTimer_ = 0;
    if (bufferedSink_) {
        const auto wait = UntilNextHeard(nullptr);
        constexpr int kTriesForFirstBuffer = 20;  // of 10 ms
        if (!wait && ++handOverTries_ <= kTriesForFirstBuffer) {
            handOverTimer_ = g_timeout_add(10, &GstMediaPlayer::HandOverCallback, this);
            return;
        }
        if (wait && *wait > 2 * GST_MSECOND) {
            const auto ms = std::min<std::int64_t>(*wait / GST_MSECOND, 2000);
            handOverTimer_ =
                g_timeout_add(static_cast<guint>(ms), &GstMediaPlayer::HandOverCallback, this);
            return;
        }
    }
    handOverTries_ = 0;
    HandOver();
}

int GstMediaPlayer::HandOverCallback(void* self) {
    try {
        static_cast<GstMediaPlayer*>(self)->HandOverWhenHeard();
    } catch (...) {
    }
    return G_SOURCE_REMOVE;
}

// A command acts on the loaded file before the next one is heard: nothing is told.
void GstMediaPlayer::CancelHandOver() {
    if (handOverTimer_) g_source_remove(handOverTimer_);
    handOverTimer_ = 0;
    handOverTries_ = 0;
}

// The queued file's stream has reached the sink: the loaded file is heard to its
// end, and from here the control holds the next one, playing. The engine goes on
// waiting for what follows until it is told (a next file, or none).
void GstMediaPlayer::HandOver() {
    {
        const std::lock_guard<std::mutex> lock(nextLock_);
        if (!nextArmed_) return;
        nextHeardAt_.reset();
        CloseFile();  // the engine opened its own descriptor of it long ago
        fd_ = std::exchange(nextFd_, -1);
        path_ = std::exchange(nextPath_, {});
        loadedName_ = path_;
        countedDuration_ = std::exchange(nextDuration_, std::nullopt);
        nextArmed_ = false;
        // The player names what follows as it is told: the engine may ask for it
        // before then.
        nextPending_ = true;
    }
    nextChanged_.notify_all();
    lastDuration_.reset();
    positionSettled_ = false;
    ownOutputRate_ = false;
    Move(StreamEvent::kHandedOver);
    seekTarget_.reset();
    SampleSoon();
    Tell(nextTrack_);
}

// Takes back a queued next file the engine has not started: the pipeline goes down
// and the loaded file is its URI again (prerolled by the caller, or on the next
// Play). The next file stays ready, to be queued when the loaded one runs out anew.
bool GstMediaPlayer::ForgetNext() {
    // Held until the pipeline is down: the stream of a file no longer wanted drains
    // at once (nothing of it reaches the sink), and the engine, asking for what
    // follows it from a streaming thread, must not queue the file again meanwhile.
    const HoldNext hold(*this);
    {
        const std::lock_guard<std::mutex> lock(nextLock_);
        if (!std::exchange(nextArmed_, false)) return false;
        nextUnwanted_ = false;
        awaitingNextStart_ = false;
        nextHeardAt_.reset();
        sinkGroup_.reset();
        droppedGroup_.reset();
    }
    CancelHandOver();
    gst_element_set_state(playbin_, GST_STATE_NULL);
    DropBusMessages(playbin_);  // what the next file's stream left there no longer holds
    if (gchar* uri = DescriptorUri(fd_, nullptr)) {
        g_object_set(playbin_, "uri", uri, nullptr);
        g_free(uri);
    }
    streamGroup_.reset();
    return true;
}

// A command reached the control with the next file queued: the loaded file is
// prepared again, at its start, for the command to act on.
void GstMediaPlayer::RestoreLoaded() {
    if (ForgetNext()) Preroll();
}

// A loaded file is heard at its own sample rate.
void GstMediaPlayer::FreeOutputRate() {
    GstCaps* any = gst_caps_new_any();
    g_object_set(format_, "caps", any, nullptr);
    gst_caps_unref(any);
}

// Once a file has prerolled, its sample rate is held for what follows it: a next
// file of another rate (or channel count) is converted in the sink bin, so the
// sink never renegotiates at a hand-over, which would drop what it holds (the
// end of one track) and start late (silence before the next). Files of the same
// format pass through unchanged, sample for sample.
void GstMediaPlayer::KeepOutputRate() {
    GstPad* pad = gst_element_get_static_pad(panorama_, "sink");
    if (!pad) return;
    if (GstCaps* current = gst_pad_get_current_caps(pad)) {
        int rate = 0;
        const GstStructure* format = gst_caps_get_structure(current, 0);
        if (format && gst_structure_get_int(format, "rate", &rate) && rate > 0) {
            GstCaps* held = gst_caps_new_simple("audio/x-raw", "rate", G_TYPE_INT, rate, nullptr);
            g_object_set(format_, "caps", held, nullptr);
            gst_caps_unref(held);
        }
        gst_caps_unref(current);
    }
    gst_object_unref(pad);
}

// The stream group the sink has started, from the stream-start event on its pad.
// Known right after a preroll: the bus message that tells it may come later, or,
// after a file is prepared again, not at all.
std::optional<unsigned> GstMediaPlayer::PlayingGroup() const {
    std::optional<unsigned> group;
    GstPad* pad = gst_element_get_static_pad(panorama_, "sink");
    if (!pad) return group;
    if (GstEvent* start = gst_pad_get_sticky_event(pad, GST_EVENT_STREAM_START, 0)) {
        guint id = 0;
        if (gst_event_parse_group_id(start, &id)) group = id;
        gst_event_unref(start);
    }
    gst_object_unref(pad);
    return group;
}

// The hint is gone: the next file is forgotten. One already in the sink is taken
// back from it; one the engine only reads is dropped where its stream would reach
// the sink, so the loaded file is not cut short.
void GstMediaPlayer::ReleaseNext() {
    TakeBackFromSink();
    {
        const std::lock_guard<std::mutex> lock(nextLock_);
        if (nextArmed_) {
            nextPending_ = false;
            nextUnwanted_ = true;  // not heard: the loaded file ends as files end
            return;
        }
    }
    DropNext();
}

// A queued next file no longer wanted whose stream has reached a sink that holds a
// buffer (the sound server's holds a second) is in that buffer before it is heard;
// dropping it where it enters the sink is too late then. It is taken back: the
// loaded file is prepared again where it is heard and plays on, so nothing of the
// dropped file is heard, and the loaded one plays to its end, losing only the
// moment its preparation takes.
void GstMediaPlayer::TakeBackFromSink() {
    if (stream_ != Stream::kPlaying) return;
    bool inSink = false;
    const auto wait = UntilNextHeard(&inSink);
    if (!inSink || (wait && *wait <= 0)) return;  // not in the sink, or heard already
    // Held until the dropped file is forgotten: the loaded one, read anew, may run
    // out at once, and the engine must not queue the dropped file again meanwhile.
    // The caller names what follows instead (or none) right after; when the loaded
    // one ran out while held, that one follows by the player's own load at the end.
    const HoldNext hold(*this);
    try {
        SetPosition(GetPosition());
    } catch (const MediaPlayerError&) {
    }
    int old = -1;
    {
        const std::lock_guard<std::mutex> lock(nextLock_);
        old = std::exchange(nextFd_, -1);
        nextPath_.clear();
        nextDuration_.reset();
        nextPending_ = true;
    }
    if (old >= 0) close(old);
}

// Once the pipeline is down (or the queued file taken back), nothing reads the next
// file.
void GstMediaPlayer::DropNext() {
    int old = -1;
    {
        const std::lock_guard<std::mutex> lock(nextLock_);
        nextArmed_ = false;
        nextUnwanted_ = false;
        nextPending_ = false;
        awaitingNextStart_ = false;
        nextHeardAt_.reset();
        sinkGroup_.reset();
        droppedGroup_.reset();
        old = std::exchange(nextFd_, -1);
        nextPath_.clear();
        nextDuration_.reset();
    }
    nextChanged_.notify_all();
    if (old >= 0) close(old);
}

void GstMediaPlayer::SetVolume(int value) {
    volume_ = std::clamp(value, MediaPlayer::kVolumeQuietest, MediaPlayer::kVolumeFull);
    ApplyLevels();
}

void GstMediaPlayer::SetBalance(int value) {
    balance_ = std::clamp(value, MediaPlayer::kBalanceLeftOnly, MediaPlayer::kBalanceRightOnly);
    ApplyLevels();
}

// On the sound server both are the stream's channel volumes (the pipeline passes the
// sound on untouched); anywhere else the software volume and the panorama set them.
void GstMediaPlayer::ApplyLevels() {
    if (!playbin_) return;
    // With method=simple a panorama p > 0 scales the left channel by 1 - p and leaves
    // the right alone (and the other way round for p < 0). The far ends silence the
    // opposite channel: kBalanceLeftOnly is "left only".
    const int attenuation = std::abs(balance_);
    const double quieter =
        attenuation >= MediaPlayer::kBalanceRightOnly ? 0.0 : GainFromHundredthsDb(-attenuation);
    const double volume = GainFromHundredthsDb(volume_);
    if (onServer_ && streamVolume_ && streamVolume_->Usable()) {
        g_object_set(playbin_, "volume", 1.0, nullptr);
        g_object_set(panorama_, "panorama", 0.0f, nullptr);
        streamVolume_->Set(volume * (balance_ > 0 ? quieter : 1.0),
                           volume * (balance_ < 0 ? quieter : 1.0));
        return;
    }
    g_object_set(playbin_, "volume", volume, nullptr);
    const double panorama = (balance_ < 0 ? -1.0 : 1.0) * (1.0 - quieter);
    g_object_set(panorama_, "panorama", static_cast<gfloat>(panorama), nullptr);
}

}  // namespace vesk
