// Short media clips made by GStreamer for the player tests: nothing is committed, and each
// run makes them afresh in its temporary folder.
#pragma once

#include <gst/gst.h>

#include <fstream>
#include <iterator>
#include <string>

namespace media_test {

// Runs a gst-launch style description that ends in a file sink; true once it has written
// the whole file.
inline bool RunPipeline(const std::string& description)
{
    if (!gst_init_check(nullptr, nullptr, nullptr)) return false;
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (pipeline == nullptr || error != nullptr) {
        if (error != nullptr) g_error_free(error);
        if (pipeline != nullptr) gst_object_unref(pipeline);
        return false;
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* end = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND,
                                                 static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = end != nullptr && GST_MESSAGE_TYPE(end) == GST_MESSAGE_EOS;
    if (end != nullptr) gst_message_unref(end);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok;
}

// 2 s of a test tone: 48 kHz stereo in 20 buffers of 0.1 s.
inline const char* kTwoSecondsAudio = "audiotestsrc num-buffers=20 samplesperbuffer=4800 ! audio/x-raw,rate=48000,channels=2";
// 2 s of a moving picture: 50 frames at 25 per second, a key frame every 5.
inline const char* kTwoSecondsVideo =
    "videotestsrc num-buffers=50 pattern=ball ! video/x-raw,width=160,height=120,framerate=25/1";

// An iPhone-like movie: H.264 and AAC in an MP4 container named ".MOV".
inline bool MakeMovClip(const std::string& path)
{
    return RunPipeline(std::string(kTwoSecondsVideo) + " ! x264enc key-int-max=5 speed-preset=ultrafast ! mp4mux name=m ! filesink location=\"" + path + "\" " +
                       kTwoSecondsAudio + " ! audioconvert ! avenc_aac ! m.");
}

inline bool MakeWebmClip(const std::string& path)
{
    return RunPipeline(std::string(kTwoSecondsVideo) + " ! vp8enc deadline=1 keyframe-max-dist=5 ! webmmux ! filesink location=\"" + path + "\"");
}

// 16-bit mono at 24 kHz, as the voice notes sound.
inline bool MakeWavClip(const std::string& path)
{
    return RunPipeline("audiotestsrc num-buffers=20 samplesperbuffer=2400 ! audio/x-raw,format=S16LE,rate=24000,channels=1 ! wavenc ! filesink location=\"" + path + "\"");
}

// AMR speech frames without the file header, as a voice note's ".aud" file holds them.
inline bool MakeHeaderlessAmr(const std::string& path)
{
    return RunPipeline("audiotestsrc num-buffers=20 samplesperbuffer=800 wave=sine ! audio/x-raw,format=S16LE,rate=8000,channels=1 ! amrnbenc ! filesink location=\"" + path + "\"");
}

// A movie whose video no decoder reads: an H.264 MP4 whose sample entry names a codec that
// nobody knows ("tsly" in place of "avc1"), so that the container opens and the decoder is
// missing.
inline bool MakeUndecodableClip(const std::string& path)
{
    if (!RunPipeline(std::string(kTwoSecondsVideo) +
                     " ! x264enc key-int-max=5 speed-preset=ultrafast ! mp4mux ! filesink location=\"" + path + "\""))
        return false;
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::size_t table = bytes.find("stsd");
    const std::size_t entry = table == std::string::npos ? table : bytes.find("avc1", table);
    if (entry == std::string::npos) return false;
    bytes.replace(entry, 4, "tsly");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out.flush());
}

}  // namespace media_test
