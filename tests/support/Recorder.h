#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A recording sink for GStreamer pipelines made in the test process: the element
// "veskrecorder", which renders in real time (it waits for each buffer's time on the
// pipeline clock, as a sound card would) and notes when each buffer was rendered and
// how much audio it held. What was heard is then known to the sample, and when, to
// the scheduling of the streaming thread.
namespace vesk::testmedia {

// Registers the element with GStreamer (once; initialises GStreamer if need be) and
// empties what it has recorded.
void StartRecording();

// One stream as rendered: from the first buffer after a start at the stream's
// beginning (the time stamps start over) to the last before the next such start.
struct RecordedStream {
    double firstSeconds = 0;  // steady clock, when its first sample was rendered
    double endSeconds = 0;    // steady clock, when its last sample had been played
    double heardSeconds = 0;  // audio rendered: samples / rate
};
std::vector<RecordedStream> RecordedStreams();

// The steady clock of the two times above, in seconds.
double SteadySeconds();

// A sink description for GstMediaPlayer.
inline std::string RecorderSink() { return "veskrecorder"; }

}  // namespace vesk::testmedia
