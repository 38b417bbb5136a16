// A playback PCM for the tone tests, loaded by alsa-lib from the test's own
// configuration:
//   pcm_type.clocked { lib "/path/libasound_module_pcm_clocked.so" }
//   pcm.!default { type clocked file "/path/out.raw" room "short" }
// 48 kHz mono S16 only. It plays at the pace of the monotonic clock from its
// start and never past what was written (a starved stream waits, as a sound
// server does), and records every frame written to file, raw. Its poll always
// says "room". room "short" never offers a whole period once it runs: as a
// sound server's client under load did, a frame short of it. xrun "once"
// reports one underrun 300 ms after its first start, as a device does whose
// writer was late. stall "MS" stops playing MS milliseconds after each start
// while its poll still says "room", as a sound server that hangs does.
// pause "AT+MS" plays nothing for MS milliseconds from AT after each start,
// then plays on, as a sound server held up for a while does. name "TEXT"
// is the name it gives itself (a sound server's plugin, say), and a server
// "ADDRESS" field is taken and left unused, as such a plugin's is.
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

struct Clocked {
  snd_pcm_ioplug_t io{};
  int out = -1;
  int event = -1;
  bool shortRoom = false;
  bool xrunOnce = false, xrunDone = false;
  int64_t stallNs = -1;                 // from each start; -1: never
  int64_t pauseAtNs = -1, pauseNs = 0;  // from each start; -1: never
  int64_t firstStartNs = 0;
  bool running = false;
  int64_t startNs = 0;
  uint64_t clockFrames = 0;  // frames of the clock since the start
  uint64_t written = 0, played = 0, reported = 0;
  std::string name = "Clocked test PCM";
};

int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

Clocked* Of(snd_pcm_ioplug_t* io) { return static_cast<Clocked*>(io->private_data); }

// Plays what the clock allows since the last look, up to what was written.
void Advance(Clocked* c) {
  if (!c->running) return;
  int64_t ran = NowNs() - c->startNs;
  if (c->stallNs >= 0) ran = std::min(ran, c->stallNs);
  if (c->pauseAtNs >= 0 && ran > c->pauseAtNs) ran = std::max(c->pauseAtNs, ran - c->pauseNs);
  uint64_t f = uint64_t(ran) * c->io.rate / 1'000'000'000;
  c->played = std::min(c->played + (f - c->clockFrames), c->written);
  c->clockFrames = f;
}

int Start(snd_pcm_ioplug_t* io) {
  Clocked* c = Of(io);
  c->running = true;
  c->startNs = NowNs();
  if (c->firstStartNs == 0) c->firstStartNs = c->startNs;
  c->clockFrames = 0;
  return 0;
}

int Stop(snd_pcm_ioplug_t* io) {
  Advance(Of(io));
  Of(io)->running = false;
  return 0;
}

int Prepare(snd_pcm_ioplug_t* io) {
  Clocked* c = Of(io);
  c->running = false;
  c->written = c->played = c->reported = 0;
  return 0;
}

snd_pcm_sframes_t Pointer(snd_pcm_ioplug_t* io) {
  Clocked* c = Of(io);
  Advance(c);
  if (c->xrunOnce && !c->xrunDone && c->running && NowNs() - c->firstStartNs > 300'000'000) {
    c->xrunDone = true;
    return -EPIPE;
  }
  uint64_t hw = c->played;
  if (c->shortRoom && c->running) {
    // Room = buffer - (written - hw): keep it below a period.
    uint64_t keep = io->buffer_size - io->period_size + 1;
    hw = std::min(hw, c->written > keep ? c->written - keep : 0);
  }
  c->reported = std::max(c->reported, hw);
  // Counted on, not wrapped at the buffer's size: a writer late by a whole
  // buffer finds it played out, where a wrapped pointer would show nothing
  // played and the stream would wait for room for ever.
  return snd_pcm_sframes_t(c->reported);
}

// What is still to be heard, whatever room was offered.
int Delay(snd_pcm_ioplug_t* io, snd_pcm_sframes_t* delay) {
  Clocked* c = Of(io);
  Advance(c);
  *delay = snd_pcm_sframes_t(c->written - c->played);
  return 0;
}

snd_pcm_sframes_t Transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas, snd_pcm_uframes_t offset,
                           snd_pcm_uframes_t size) {
  Clocked* c = Of(io);
  const char* p = static_cast<const char*>(areas[0].addr) + (areas[0].first + areas[0].step * offset) / 8;
  size_t bytes = size * 2;
  while (bytes > 0) {
    ssize_t w = write(c->out, p, bytes);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return -EIO;
    p += w;
    bytes -= size_t(w);
  }
  c->written += size;
  return snd_pcm_sframes_t(size);
}

int Close(snd_pcm_ioplug_t* io) {
  Clocked* c = Of(io);
  if (c->out >= 0) close(c->out);
  if (c->event >= 0) close(c->event);
  delete c;
  return 0;
}

const snd_pcm_ioplug_callback_t* Callbacks() {
  static const snd_pcm_ioplug_callback_t table = [] {
    snd_pcm_ioplug_callback_t t{};
    t.start = Start;
    t.stop = Stop;
    t.pointer = Pointer;
    t.transfer = Transfer;
    t.close = Close;
    t.prepare = Prepare;
    t.delay = Delay;
    return t;
  }();
  return &table;
}

int Constrain(snd_pcm_ioplug_t* io) {
  static const unsigned access[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
  static const unsigned format[] = {SND_PCM_FORMAT_S16_LE};
  int rc;
  if ((rc = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_ACCESS, 1, access)) < 0 ||
      (rc = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_FORMAT, 1, format)) < 0 ||
      (rc = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_CHANNELS, 1, 1)) < 0 ||
      (rc = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_RATE, 48000, 48000)) < 0 ||
      (rc = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64, 1 << 20)) < 0 ||
      (rc = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_BUFFER_BYTES, 128, 1 << 22)) < 0 ||
      (rc = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIODS, 2, 1024)) < 0)
    return rc;
  return 0;
}

}  // namespace

extern "C" {

SND_PCM_PLUGIN_DEFINE_FUNC(clocked);

SND_PCM_PLUGIN_DEFINE_FUNC(clocked) {
  (void)root;
  const char* file = nullptr;
  const char* ownName = nullptr;
  bool shortRoom = false, xrunOnce = false;
  int64_t stallNs = -1, pauseAtNs = -1, pauseNs = 0;
  snd_config_iterator_t i, next;
  snd_config_for_each(i, next, conf) {
    snd_config_t* n = snd_config_iterator_entry(i);
    const char* id;
    if (snd_config_get_id(n, &id) < 0) continue;
    if (!strcmp(id, "comment") || !strcmp(id, "type") || !strcmp(id, "hint")) continue;
    const char* value = nullptr;
    if (snd_config_get_string(n, &value) < 0) {
      SNDERR("clocked: %s takes a string", id);
      return -EINVAL;
    }
    if (!strcmp(id, "file")) {
      file = value;
    } else if (!strcmp(id, "room") && (!strcmp(value, "full") || !strcmp(value, "short"))) {
      shortRoom = !strcmp(value, "short");
    } else if (!strcmp(id, "xrun") && !strcmp(value, "once")) {
      xrunOnce = true;
    } else if (!strcmp(id, "stall") && *value >= '0' && *value <= '9') {
      stallNs = int64_t(atol(value)) * 1'000'000;
    } else if (!strcmp(id, "name")) {
      ownName = value;
    } else if (!strcmp(id, "server")) {
    } else if (!strcmp(id, "pause") && *value >= '0' && *value <= '9' && strchr(value, '+')) {
      pauseAtNs = int64_t(atol(value)) * 1'000'000;
      pauseNs = int64_t(atol(strchr(value, '+') + 1)) * 1'000'000;
    } else {
      SNDERR("clocked: unknown field %s or value %s", id, value);
      return -EINVAL;
    }
  }
  if (!file) {
    SNDERR("clocked: no file");
    return -EINVAL;
  }
  if (stream != SND_PCM_STREAM_PLAYBACK) return -EINVAL;

  Clocked* c = new Clocked;
  c->shortRoom = shortRoom;
  c->xrunOnce = xrunOnce;
  c->stallNs = stallNs;
  c->pauseAtNs = pauseAtNs;
  c->pauseNs = pauseNs;
  if (ownName) c->name = ownName;
  c->io.private_data = c;
  c->out = open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // A counter above 0 and below its end: always ready for reading and writing.
  c->event = eventfd(1, EFD_CLOEXEC | EFD_NONBLOCK);
  if (c->out < 0 || c->event < 0) {
    int rc = -errno;
    Close(&c->io);
    return rc;
  }
  c->io.version = SND_PCM_IOPLUG_VERSION;
  c->io.name = c->name.c_str();
  c->io.callback = Callbacks();
  c->io.poll_fd = c->event;
  c->io.poll_events = POLLOUT;
  c->io.mmap_rw = 0;
  c->io.flags = SND_PCM_IOPLUG_FLAG_BOUNDARY_WA;
  int rc = snd_pcm_ioplug_create(&c->io, name, stream, mode);
  if (rc < 0) {
    Close(&c->io);
    return rc;
  }
  if ((rc = Constrain(&c->io)) < 0) {
    snd_pcm_ioplug_delete(&c->io);  // closes through Close
    return rc;
  }
  *pcmp = c->io.pcm;
  return 0;
}

SND_PCM_PLUGIN_SYMBOL(clocked)
}
