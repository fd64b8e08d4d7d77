#include "platform/MovieDecoder.h"

#include "platform/FileSystem.h"

#include "platform/SoundTypes.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <thread>

namespace plat {
namespace movie_detail {

namespace {

constexpr AVRational kUnits{1, static_cast<int>(kMovieUnitsPerSecond)};
constexpr int64_t kNoTime = INT64_MIN;
// A jump of the video time beyond this is taken for damage, not for a pause.
constexpr int64_t kMaxFrameGap = 10 * kMovieUnitsPerSecond;
// The most sound one decoded frame may give after resampling (10 s at the
// highest output rate).
constexpr int kMaxResampledFrames = 10 * 192000;

// The header of an MPEG-1/2 video packet's first picture: its coding type
// (1 I, 2 P, 3 B; 0 when there is no picture) and its temporal reference
// (its place in display order within its group of pictures).
struct MpegPicture {
  int type = 0;
  int temporalRef = -1;
};

MpegPicture MpegPictureOf(const AVPacket* p) {
  const uint8_t* d = p->data;
  for (int i = 0; i + 5 < p->size; ++i)
    if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1 && d[i + 3] == 0)
      return {(d[i + 5] >> 3) & 7, (d[i + 4] << 2) | (d[i + 5] >> 6)};
  return {};
}

// Display frames counted by a group of pictures' time code, or -1.
int64_t TimecodeFrames(const AVFrame* f, int fps) {
  const AVFrameSideData* sd = av_frame_get_side_data(f, AV_FRAME_DATA_GOP_TIMECODE);
  if (!sd || sd->size < static_cast<int>(sizeof(int64_t)) || fps <= 0) return -1;
  int64_t tc;
  std::memcpy(&tc, sd->data, sizeof tc);
  int64_t h = (tc >> 19) & 0x1f, m = (tc >> 13) & 0x3f, s = (tc >> 6) & 0x3f, pic = tc & 0x3f;
  return ((h * 60 + m) * 60 + s) * fps + pic;
}

void QuietLogs() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

int Interrupted(void* opaque) {
  auto* abort = static_cast<const std::atomic<bool>*>(opaque);
  return abort && abort->load(std::memory_order_relaxed) ? 1 : 0;
}

struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using Packet = std::unique_ptr<AVPacket, PacketFree>;

struct CodecFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
using Codec = std::unique_ptr<AVCodecContext, CodecFree>;

struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using Frame = std::unique_ptr<AVFrame, FrameFree>;

MovieResult OpenCodec(AVStream* st, Codec* out) {
  const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
  if (!codec) return MovieResult::BadFormat;
  Codec c(avcodec_alloc_context3(codec));
  if (!c) return MovieResult::OutOfMemory;
  if (avcodec_parameters_to_context(c.get(), st->codecpar) < 0) return MovieResult::BadFormat;
  c->pkt_timebase = st->time_base;
  if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
    // Slices of a big picture in parallel; small pictures need no threads.
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    int rows = std::max(1, st->codecpar->height / 64);
    c->thread_count = static_cast<int>(std::min<unsigned>({cores, 8u, static_cast<unsigned>(rows)}));
    c->thread_type = FF_THREAD_SLICE;
  }
  if (avcodec_open2(c.get(), codec, nullptr) < 0) return MovieResult::BadFormat;
  *out = std::move(c);
  return MovieResult::Ok;
}

}  // namespace

struct Decoder::Impl {
  AVFormatContext* fmt = nullptr;
  // The movie file, opened by the file layer and read through its descriptor.
  File file;
  int64_t filePos = 0;
  int64_t fileSize = 0;
  AVIOContext* io = nullptr;
  const std::atomic<bool>* abort = nullptr;

  static int ReadFile(void* opaque, uint8_t* buf, int size) {
    Impl& d = *static_cast<Impl*>(opaque);
    if (Interrupted(const_cast<std::atomic<bool>*>(d.abort))) return AVERROR_EXIT;
    ssize_t n;
    do {
      n = ::pread(d.file.Descriptor(), buf, static_cast<size_t>(size), static_cast<off_t>(d.filePos));
    } while (n < 0 && errno == EINTR);
    if (n < 0) return AVERROR(errno);
    if (n == 0) return AVERROR_EOF;
    d.filePos += n;
    return static_cast<int>(n);
  }

  static int64_t SeekFile(void* opaque, int64_t offset, int whence) {
    Impl& d = *static_cast<Impl*>(opaque);
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) return d.fileSize;
    int64_t to;
    if (whence == SEEK_SET) to = offset;
    else if (whence == SEEK_CUR) to = d.filePos + offset;
    else if (whence == SEEK_END) to = d.fileSize + offset;
    else return AVERROR(EINVAL);
    if (to < 0) return AVERROR(EINVAL);
    d.filePos = to;
    return to;
  }

  int videoIndex = -1;
  int audioIndex = -1;
  Codec video;
  Codec audio;
  AVRational videoTb{1, 1}, audioTb{1, 1};

  int64_t origin = 0;  // container time of position 0, in units
  int64_t frameDuration = kMovieUnitsPerSecond / 25;
  int64_t duration = 0;

  bool demuxEnded = false;
  std::deque<Packet> videoPackets, audioPackets;

  // Video.
  Frame frame;  // the current frame
  Frame scratch;
  bool hasFrame = false;
  int64_t framePts = 0;
  int64_t lastPts = kNoTime;
  bool videoFlushed = false;
  bool videoEnded = false;
  bool needKey = false;
  // After a seek: packets before the first keyframe, and the B-pictures
  // right after it that refer to the picture before it, cannot be decoded.
  // The decoder would skip them and give their times to later pictures, so
  // they are kept from it.
  bool dropToKey = false;
  bool dropLeadingB = false;
  bool mpegVideo = false;
  // MPEG-PS times are unreliable after a seek (the parser hands them to the
  // wrong pictures), so the first keyframe is placed by its group's time
  // code and temporal reference, and later frames counted from it.
  int fps = 0;
  int keyTemporalRef = -1;
  bool anchorPending = true;
  bool counting = false;
  bool haveTimecodeOrigin = false;
  int64_t timecodeOrigin = 0;  // time-code frames of position 0
  SwsContext* sws = nullptr;

  // Sound.
  Frame audioFrame;
  SwrContext* swr = nullptr;
  // What the resampler was built for; a frame that differs rebuilds it.
  AVChannelLayout swrLayout{};
  int swrRate = 0;
  int swrFormat = -1;
  uint32_t audioRate = 0;
  bool audioFlushed = false;
  bool audioEnded = false;

  ~Impl() {
    sws_freeContext(sws);
    swr_free(&swr);
    av_channel_layout_uninit(&swrLayout);
    video.reset();
    audio.reset();
    avformat_close_input(&fmt);
    if (io) av_freep(&io->buffer);
    avio_context_free(&io);
  }

  int64_t ToUnits(int64_t ts, AVRational tb) const {
    if (ts == AV_NOPTS_VALUE) return kNoTime;
    // Times far outside any movie count as missing.
    const int64_t units = av_rescale_q(ts, tb, kUnits);
    if (units < -(int64_t{1} << 61) || units > (int64_t{1} << 61)) return kNoTime;
    return units - origin;
  }

  // Reads one packet into its stream's queue; false at the end of the file
  // (or on a read error, which ends it too).
  bool ReadPacket() {
    if (demuxEnded) return false;
    Packet p(av_packet_alloc());
    if (!p) {
      demuxEnded = true;
      return false;
    }
    for (;;) {
      int r = av_read_frame(fmt, p.get());
      if (r == AVERROR(EAGAIN)) continue;
      if (r < 0) {
        demuxEnded = true;
        return false;
      }
      break;
    }
    if (p->stream_index == videoIndex && video)
      videoPackets.push_back(std::move(p));
    else if (p->stream_index == audioIndex && audio)
      audioPackets.push_back(std::move(p));
    return true;
  }

  // The next packet of a stream, or null at the end of the file.
  Packet TakePacket(std::deque<Packet>& queue) {
    while (queue.empty())
      if (!ReadPacket()) return nullptr;
    Packet p = std::move(queue.front());
    queue.pop_front();
    return p;
  }

  // Decodes the next frame of `codec` into `into`; false at the end.
  bool Receive(AVCodecContext* codec, std::deque<Packet>& queue, bool* flushed, AVFrame* into) {
    for (;;) {
      int r = avcodec_receive_frame(codec, into);
      if (r == 0) return true;
      if (r != AVERROR(EAGAIN)) return false;  // the end, or a decoder that gave up
      if (*flushed) return false;
      Packet p = TakePacket(queue);
      if (!p) {
        avcodec_send_packet(codec, nullptr);
        *flushed = true;
        continue;
      }
      if (codec == video.get() && KeepFromDecoder(p.get())) continue;
      // Damaged packets are refused and skipped.
      avcodec_send_packet(codec, p.get());
    }
  }

  bool KeepFromDecoder(const AVPacket* p) {
    if (dropToKey) {
      if (!(p->flags & AV_PKT_FLAG_KEY)) return true;
      dropToKey = false;
      dropLeadingB = mpegVideo;
      keyTemporalRef = mpegVideo ? MpegPictureOf(p).temporalRef : -1;
      return false;
    }
    if (dropLeadingB) {
      int type = MpegPictureOf(p).type;
      if (type == 3) return true;
      if (type != 0) dropLeadingB = false;
    }
    return false;
  }

  bool NextVideo() {
    hasFrame = false;
    if (!video || videoEnded) return false;
    for (;;) {
      av_frame_unref(scratch.get());
      if (!Receive(video.get(), videoPackets, &videoFlushed, scratch.get())) {
        videoEnded = true;
        return false;
      }
      if (scratch->width <= 0 || scratch->height <= 0) continue;
      bool key = scratch->key_frame || scratch->pict_type == AV_PICTURE_TYPE_I;
      if (needKey && !key) continue;
      needKey = false;
      int64_t pts = ToUnits(scratch->best_effort_timestamp, videoTb);
      if (anchorPending) {
        anchorPending = false;
        counting = false;
        int64_t tc = TimecodeFrames(scratch.get(), fps);
        if (mpegVideo && tc >= 0 && keyTemporalRef >= 0) {
          int64_t index = tc + keyTemporalRef;
          if (!haveTimecodeOrigin) {
            haveTimecodeOrigin = true;
            timecodeOrigin = index - (pts == kNoTime ? 0 : (pts + frameDuration / 2) / frameDuration);
          }
          int64_t placed = (index - timecodeOrigin) * frameDuration;
          // Time codes that disagree with the stream's times are not used.
          if (pts == kNoTime || std::llabs(placed - pts) <= 2 * kMovieUnitsPerSecond) {
            pts = placed;
            counting = true;
          }
        }
      } else if (counting && lastPts != kNoTime) {
        pts = lastPts + frameDuration;
      }
      if (lastPts != kNoTime) {
        // Times run forward; a missing or damaged one follows the last frame.
        if (pts == kNoTime || pts <= lastPts || pts > lastPts + kMaxFrameGap) pts = lastPts + frameDuration;
      } else if (pts == kNoTime) {
        pts = 0;
      }
      lastPts = pts;
      framePts = pts;
      std::swap(frame, scratch);
      hasFrame = true;
      return true;
    }
  }

  bool NextAudio(std::vector<int16_t>* out, int64_t* pts) {
    *pts = kNoTime;
    if (!audio || audioEnded) return false;
    for (;;) {
      av_frame_unref(audioFrame.get());
      if (!Receive(audio.get(), audioPackets, &audioFlushed, audioFrame.get())) {
        audioEnded = true;
        // What the resampler still holds.
        return swr && Resample(nullptr, 0, out) > 0;
      }
      if (audioFrame->nb_samples <= 0) continue;
      if (!FitsResampler(audioFrame.get())) swr_free(&swr);
      if (!swr && !MakeResampler(audioFrame.get())) continue;
      int got = Resample(const_cast<const uint8_t**>(audioFrame->extended_data), audioFrame->nb_samples, out);
      if (got < 0) {
        swr_free(&swr);
        continue;
      }
      if (got == 0) continue;
      *pts = ToUnits(audioFrame->best_effort_timestamp, audioTb);
      return true;
    }
  }

  // Converts `count` input samples (none: what the resampler still holds)
  // onto the end of `out`; the stereo frames made, or a negative error.
  int Resample(const uint8_t** in, int count, std::vector<int16_t>* out) {
    int n = swr_get_out_samples(swr, count);
    if (n <= 0) return 0;
    // No frame of a playable track makes more than a few seconds of sound.
    if (n > kMaxResampledFrames) return -1;
    const size_t had = out->size();
    try {
      out->resize(had + size_t(n) * 2);
    } catch (const std::bad_alloc&) {
      return -1;
    }
    uint8_t* dst = reinterpret_cast<uint8_t*>(out->data() + had);
    int got = swr_convert(swr, &dst, n, in, count);
    out->resize(had + size_t(std::max(got, 0)) * 2);
    return got;
  }

  static void InputLayout(const AVFrame* f, AVChannelLayout* in) {
    if (f->ch_layout.nb_channels > 0 && f->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
      av_channel_layout_copy(in, &f->ch_layout);
    else
      av_channel_layout_default(in, std::max(1, f->ch_layout.nb_channels));
  }

  bool FitsResampler(const AVFrame* f) const {
    if (!swr) return true;
    AVChannelLayout in{};
    InputLayout(f, &in);
    const bool same = av_channel_layout_compare(&in, &swrLayout) == 0 && f->sample_rate == swrRate && f->format == swrFormat;
    av_channel_layout_uninit(&in);
    return same;
  }

  bool MakeResampler(const AVFrame* f) {
    // Only rates and channel counts the mixer plays (more channels are mixed
    // down to two).
    if (f->sample_rate < static_cast<int>(kMinSoundRate) || f->sample_rate > static_cast<int>(kMaxSoundRate)) return false;
    AVChannelLayout in{};
    InputLayout(f, &in);
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    int r = swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, static_cast<int>(audioRate), &in,
                                static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
    // Mono feeds both sides at full level, as the mixer plays mono buffers.
    static const double kMonoToBoth[2] = {1.0, 1.0};
    if (r >= 0 && in.nb_channels == 1) r = swr_set_matrix(swr, kMonoToBoth, 1);
    if (r < 0 || swr_init(swr) < 0) {
      av_channel_layout_uninit(&in);
      swr_free(&swr);
      return false;
    }
    av_channel_layout_uninit(&swrLayout);
    swrLayout = in;
    swrRate = f->sample_rate;
    swrFormat = f->format;
    return true;
  }

  // Puts the demuxer on the key frame at or before `position`, by time
  // stamp (the container's own seek); false when the container cannot.
  bool SeekDemuxer(int64_t position) {
    const int index = video ? videoIndex : audioIndex;
    if (index < 0) return false;
    // Streams whose time stamps may restart (MPEG program streams, one
    // joined after another) are rewound to their first byte: a time there
    // may name a later part.
    if (position <= 0 && (fmt->iformat->flags & AVFMT_TS_DISCONT) && av_seek_frame(fmt, -1, 0, AVSEEK_FLAG_BYTE) >= 0)
      return true;
    if (position <= 0 && fmt->start_time != AV_NOPTS_VALUE) {
      // The start is where the earliest stream starts: sound that leads the
      // first picture is read again too.
      if (av_seek_frame(fmt, -1, fmt->start_time, AVSEEK_FLAG_BACKWARD) >= 0) return true;
      if (avformat_seek_file(fmt, -1, INT64_MIN, fmt->start_time, fmt->start_time, 0) >= 0) return true;
    }
    const AVStream* st = fmt->streams[index];
    const int64_t units = origin > 0 && position > INT64_MAX - origin ? INT64_MAX : position + origin;
    const int64_t ts = av_rescale_q(units, kUnits, st->time_base);
    if (av_seek_frame(fmt, index, ts, AVSEEK_FLAG_BACKWARD) >= 0) return true;
    return avformat_seek_file(fmt, index, INT64_MIN, ts, ts, 0) >= 0;
  }

  // Puts the demuxer at or before `position` and empties the decoders.
  void SeekContainer(int64_t position) {
    if (!SeekDemuxer(std::max<int64_t>(position, 0))) SeekDemuxer(0);
    videoPackets.clear();
    audioPackets.clear();
    demuxEnded = false;
    if (video) avcodec_flush_buffers(video.get());
    if (audio) avcodec_flush_buffers(audio.get());
    videoFlushed = videoEnded = false;
    audioFlushed = audioEnded = false;
    hasFrame = false;
    lastPts = kNoTime;
    needKey = true;
    anchorPending = true;
    keyTemporalRef = -1;
    dropToKey = true;
    dropLeadingB = false;
    swr_free(&swr);
  }
};

Decoder::Decoder() : impl_(std::make_unique<Impl>()) {}
Decoder::~Decoder() = default;

MovieResult Decoder::Open(const char* gamePath, const std::atomic<bool>* abort) {
  QuietLogs();
  Impl& d = *impl_;
  // Opened as the game's other files are (below the held game folder); the
  // demuxer reads the open file, never the path again.
  if (!gamePath || !*gamePath || !d.file.Open(gamePath, FileAccess::Read, FileOpen::OpenExisting))
    return MovieResult::FileNotFound;
  struct stat st;
  if (::fstat(d.file.Descriptor(), &st) != 0 || !S_ISREG(st.st_mode)) return MovieResult::FileNotFound;
  if (st.st_size == 0) return MovieResult::BadFormat;
  d.fileSize = st.st_size;
  d.abort = abort;

  d.fmt = avformat_alloc_context();
  if (!d.fmt) return MovieResult::OutOfMemory;
  d.fmt->interrupt_callback.callback = &Interrupted;
  d.fmt->interrupt_callback.opaque = const_cast<std::atomic<bool>*>(abort);
  constexpr int kReadBlock = 64 * 1024;
  auto* block = static_cast<unsigned char*>(av_malloc(kReadBlock));
  if (block) d.io = avio_alloc_context(block, kReadBlock, 0, &d, &Impl::ReadFile, nullptr, &Impl::SeekFile);
  if (!d.io) {
    av_free(block);
    return MovieResult::OutOfMemory;
  }
  d.fmt->pb = d.io;
  d.fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
  // The name only helps the container be told by its extension.
  if (avformat_open_input(&d.fmt, NativePath(gamePath).c_str(), nullptr, nullptr) < 0) {
    d.fmt = nullptr;  // freed by the failed open
    return MovieResult::BadFormat;
  }
  if (avformat_find_stream_info(d.fmt, nullptr) < 0) return MovieResult::BadFormat;

  int v = av_find_best_stream(d.fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (v >= 0) {
    AVStream* s = d.fmt->streams[v];
    if (s->codecpar->width > 0 && s->codecpar->height > 0 &&
        s->codecpar->width <= static_cast<int>(kMaxMovieSurfaceSide) &&
        s->codecpar->height <= static_cast<int>(kMaxMovieSurfaceSide) && OpenCodec(s, &d.video) == MovieResult::Ok) {
      d.videoIndex = v;
      d.videoTb = s->time_base;
      d.mpegVideo = s->codecpar->codec_id == AV_CODEC_ID_MPEG1VIDEO || s->codecpar->codec_id == AV_CODEC_ID_MPEG2VIDEO;
      AVRational rate = s->avg_frame_rate.num > 0 && s->avg_frame_rate.den > 0 ? s->avg_frame_rate : s->r_frame_rate;
      if (rate.num > 0 && rate.den > 0) {
        int64_t dur = av_rescale_q(1, av_inv_q(rate), kUnits);
        if (dur > 0 && dur <= kMovieUnitsPerSecond) d.frameDuration = dur;
        d.fps = static_cast<int>(std::lround(av_q2d(rate)));
      }
    }
  }
  int a = av_find_best_stream(d.fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (a >= 0) {
    AVStream* s = d.fmt->streams[a];
    // A track the mixer could not play is not used.
    int rate = s->codecpar->sample_rate;
    const int channels = s->codecpar->ch_layout.nb_channels;
    if (rate >= static_cast<int>(kMinSoundRate) && rate <= static_cast<int>(kMaxSoundRate) && channels >= 1 &&
        OpenCodec(s, &d.audio) == MovieResult::Ok) {
      d.audioIndex = a;
      d.audioTb = s->time_base;
      d.audioRate = rate >= 8000 && rate <= 192000 ? static_cast<uint32_t>(rate) : 44100;
    }
  }
  if (!d.video && !d.audio) return MovieResult::BadFormat;

  // Position 0 is the first picture, else the first sound. Times so far
  // off that the arithmetic below could overflow are refused.
  constexpr int64_t kFarTime = int64_t{1} << 60;
  auto far = [&](int64_t units) { return units < -kFarTime || units > kFarTime; };
  AVStream* first = d.fmt->streams[d.video ? d.videoIndex : d.audioIndex];
  if (first->start_time != AV_NOPTS_VALUE)
    d.origin = av_rescale_q(first->start_time, first->time_base, kUnits);
  else if (d.fmt->start_time != AV_NOPTS_VALUE)
    d.origin = av_rescale_q(d.fmt->start_time, AV_TIME_BASE_Q, kUnits);
  if (far(d.origin)) return MovieResult::BadFormat;

  // Every rewind and seek goes by time stamp: a container that cannot seek
  // cannot loop and is refused. Reading then starts at position 0.
  if (!d.fmt->pb || !(d.fmt->pb->seekable & AVIO_SEEKABLE_NORMAL) || !d.SeekDemuxer(0)) return MovieResult::BadFormat;

  // The length: a stream's own duration covers its last frame; one estimated
  // from the time stamps ends where the last frame starts.
  const bool fromStamps = d.fmt->duration_estimation_method == AVFMT_DURATION_FROM_PTS;
  int64_t end = 0;
  if (d.fmt->duration != AV_NOPTS_VALUE && d.fmt->duration > 0) {
    const int64_t start = d.fmt->start_time != AV_NOPTS_VALUE ? d.fmt->start_time : 0;
    const int64_t e = av_rescale_q(start, AV_TIME_BASE_Q, kUnits);
    const int64_t length = av_rescale_q(d.fmt->duration, AV_TIME_BASE_Q, kUnits);
    if (!far(e) && !far(length)) end = e + length - d.origin;
  }
  for (int i : {d.videoIndex, d.audioIndex}) {
    if (i < 0) continue;
    AVStream* s = d.fmt->streams[i];
    if (s->duration == AV_NOPTS_VALUE || s->start_time == AV_NOPTS_VALUE || s->duration <= 0) continue;
    const int64_t start = av_rescale_q(s->start_time, s->time_base, kUnits);
    const int64_t length = av_rescale_q(s->duration, s->time_base, kUnits);
    if (far(start) || far(length)) continue;
    int64_t e = start + length - d.origin;
    if (i == d.videoIndex && fromStamps) e += d.frameDuration;
    end = std::max(end, e);
  }
  d.duration = std::max<int64_t>(end, 0);

  d.frame.reset(av_frame_alloc());
  d.scratch.reset(av_frame_alloc());
  d.audioFrame.reset(av_frame_alloc());
  if (!d.frame || !d.scratch || !d.audioFrame) return MovieResult::OutOfMemory;
  // The first lap starts as every later one does.
  d.SeekContainer(0);
  return MovieResult::Ok;
}

bool Decoder::HasVideo() const { return impl_->video != nullptr; }
bool Decoder::HasAudio() const { return impl_->audio != nullptr; }

void Decoder::DropVideo() {
  impl_->video.reset();
  impl_->videoPackets.clear();
  impl_->hasFrame = false;
}

void Decoder::DropAudio() {
  impl_->audio.reset();
  impl_->audioPackets.clear();
}

uint32_t Decoder::Width() const {
  return impl_->video ? static_cast<uint32_t>(impl_->fmt->streams[impl_->videoIndex]->codecpar->width) : 0;
}

uint32_t Decoder::Height() const {
  return impl_->video ? static_cast<uint32_t>(impl_->fmt->streams[impl_->videoIndex]->codecpar->height) : 0;
}

int64_t Decoder::FrameDuration() const { return impl_->frameDuration; }
int64_t Decoder::Duration() const { return impl_->duration; }
uint32_t Decoder::AudioRate() const { return impl_->audioRate; }

bool Decoder::SeekTo(int64_t position) {
  Impl& d = *impl_;
  int64_t back = 0;
  for (;;) {
    int64_t from = std::max<int64_t>(0, position - back);
    d.SeekContainer(from);
    if (!d.video) return true;
    bool first = true;
    bool again = false;
    while (d.NextVideo()) {
      if (first) {
        first = false;
        // Landed past the keyframe the position needs: start further back.
        if (from > 0 && d.framePts > position + d.frameDuration / 2) {
          back = back ? back * 2 : kMovieUnitsPerSecond;
          again = true;
          break;
        }
      }
      if (d.framePts + d.frameDuration > position) return true;
      if (Interrupted(d.fmt->interrupt_callback.opaque)) return false;
    }
    if (!again) return false;
  }
}

bool Decoder::NextVideo() { return impl_->NextVideo(); }
bool Decoder::HasFrame() const { return impl_->hasFrame; }
int64_t Decoder::FramePts() const { return impl_->framePts; }

bool Decoder::ConvertFrame(uint8_t* dst, uint32_t pitch, uint32_t w, uint32_t h) {
  Impl& d = *impl_;
  if (!d.hasFrame) return false;
  AVFrame* f = d.frame.get();
  d.sws = sws_getCachedContext(d.sws, f->width, f->height, static_cast<AVPixelFormat>(f->format),
                               static_cast<int>(w), static_cast<int>(h), AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr,
                               nullptr, nullptr);
  if (!d.sws) return false;
  uint8_t* planes[4] = {dst, nullptr, nullptr, nullptr};
  int strides[4] = {static_cast<int>(pitch), 0, 0, 0};
  return sws_scale(d.sws, f->data, f->linesize, 0, f->height, planes, strides) > 0;
}

bool Decoder::NextAudio(std::vector<int16_t>* out, int64_t* pts) { return impl_->NextAudio(out, pts); }

}  // namespace movie_detail
}  // namespace plat
