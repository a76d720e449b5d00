#include "game/particle_list.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "platform/random_generator.h"
#include "platform/wide_vectors.h"
#include "platform/worker_pool.h"

namespace {

// Moves one coordinate by speed x dt ms, in double precision, stored as a float.
inline float Advance(float value, float speed, float dt) {
  return static_cast<float>(value + static_cast<double>(speed) * dt / 1000);
}

// Truncates toward zero and saturates, NaN giving 0, without a branch.
inline int TruncateSaturated(float v) {
  double d = v;
  d = d == d ? d : 0.0;
  d = std::min(std::max(d, -2147483648.0), 2147483647.0);
  return static_cast<int>(d);
}

// Four floats, and the four doubles they widen to; plain vector types the compiler maps to
// the machine's vector registers.
using Floats4 = float __attribute__((vector_size(16)));
using Doubles4 = double __attribute__((vector_size(32)));

// Moves and ages n particles where they are: Advance and the life's decrease, four at a
// time with the same operations on each lane, then one by one. Always inlined into the
// plain and wide builds (wide_vectors.h).
[[gnu::always_inline]] inline void AdvanceAll(float* x, float* y, float* life, const float* xSpeed,
                                              const float* ySpeed, std::size_t n, float dt) {
  const double step = dt;
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    Floats4 xs, ys, vx, vy, ls;
    std::memcpy(&xs, x + i, sizeof xs), std::memcpy(&ys, y + i, sizeof ys);
    std::memcpy(&vx, xSpeed + i, sizeof vx), std::memcpy(&vy, ySpeed + i, sizeof vy);
    std::memcpy(&ls, life + i, sizeof ls);
    const Doubles4 nx =
        __builtin_convertvector(xs, Doubles4) + __builtin_convertvector(vx, Doubles4) * step / 1000;
    const Doubles4 ny =
        __builtin_convertvector(ys, Doubles4) + __builtin_convertvector(vy, Doubles4) * step / 1000;
    xs = __builtin_convertvector(nx, Floats4), ys = __builtin_convertvector(ny, Floats4);
    ls -= dt;
    std::memcpy(x + i, &xs, sizeof xs), std::memcpy(y + i, &ys, sizeof ys);
    std::memcpy(life + i, &ls, sizeof ls);
  }
  for (; i < n; ++i) {
    x[i] = Advance(x[i], xSpeed[i], dt), y[i] = Advance(y[i], ySpeed[i], dt);
    life[i] -= dt;
  }
}

void AdvancePlain(float* x, float* y, float* life, const float* xSpeed, const float* ySpeed,
                  std::size_t n, float dt) {
  AdvanceAll(x, y, life, xSpeed, ySpeed, n, dt);
}
ORVANDEL_WIDE_TARGET void AdvanceWide(float* x, float* y, float* life, const float* xSpeed,
                                      const float* ySpeed, std::size_t n, float dt) {
  AdvanceAll(x, y, life, xSpeed, ySpeed, n, dt);
}

void AdvanceInPlace(float* x, float* y, float* life, const float* xSpeed, const float* ySpeed,
                    std::size_t n, float dt) {
  if (WideVectors())
    AdvanceWide(x, y, life, xSpeed, ySpeed, n, dt);
  else
    AdvancePlain(x, y, life, xSpeed, ySpeed, n, dt);
}

// The pool settles held sparks in tasks of sparksPerTask (1,024 unless a test asks for
// fewer), and only from two tasks' worth on: for fewer, waking its threads costs more than
// they save.
WorkerPool* burstPool = nullptr;
std::size_t sparksPerTask = 1024;
// Moving a spark costs far less than settling one: the update moves sixteen times as many
// per task.
constexpr std::size_t kMovedPerSettled = 16;

using Ints4 = std::int32_t __attribute__((vector_size(16)));

// Update counts the trail-shedding particles per block of this many, and looks for picked
// draws this many at a time.
constexpr std::size_t kShedBlock = 16;
constexpr std::size_t kPickBlock = 16;

// Whether one of draws[0, kPickBlock) is below 2^25, the draws IntOf(0, 127) makes 0: one
// whose top seven bits are all 0.
bool AnyPicked(const std::uint32_t* draws) {
  static_assert(kPickBlock == 16);
  using Words4 = std::uint32_t __attribute__((vector_size(16)));
  Words4 w[4];
  std::memcpy(w, draws, sizeof w);
  const Ints4 picked =
      ((w[0] >> 25) == 0) | ((w[1] >> 25) == 0) | ((w[2] >> 25) == 0) | ((w[3] >> 25) == 0);
  return (picked[0] | picked[1] | picked[2] | picked[3]) != 0;
}

// The index of the first life below 0, or n: sixteen at a time, four lanes at once.
std::size_t FirstRemoved(const float* life, std::size_t n) {
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    Floats4 l[4];
    std::memcpy(l, life + i, sizeof l);
    const Ints4 below = (l[0] < 0) | (l[1] < 0) | (l[2] < 0) | (l[3] < 0);
    if ((below[0] | below[1] | below[2] | below[3]) != 0) break;
  }
  while (i < n && !(life[i] < 0)) ++i;
  return i;
}

// The trail-shedding particles among looks[0, n), n <= kShedBlock: a look's fourth byte,
// the high byte of its word, says whether it sheds.
std::uint32_t CountShedding(const ParticleList::Look* looks, std::size_t n) {
  static_assert(sizeof(ParticleList::Look) == 4 && offsetof(ParticleList::Look, shedsTrail) == 3);
  if (n < kShedBlock) {
    std::uint32_t count = 0;
    for (std::size_t i = 0; i < n; ++i) count += looks[i].shedsTrail != 0;
    return count;
  }
  using Words4 = std::uint32_t __attribute__((vector_size(16)));
  Words4 w[4];
  std::memcpy(w, looks, sizeof w);
  const Ints4 sheds = ((w[0] >> 24) != 0) + ((w[1] >> 24) != 0) + ((w[2] >> 24) != 0) +
                      ((w[3] >> 24) != 0);  // -1 for each
  return static_cast<std::uint32_t>(-(sheds[0] + sheds[1] + sheds[2] + sheds[3]));
}

// A long list is culled in chunks of at least this many particles, a few per thread so that
// a thread slowed by other work holds the others up less. Below two chunks' worth the list
// stays on the calling thread: measured on two busy cores, 16,384 sparks took as long on two
// threads as on one (some 60 us), the wake-up eating what the second thread saved.
constexpr std::size_t kSparksPerChunk = 16384;
constexpr std::size_t kChunksPerThread = 4;

// The screen points strictly inside a view, as inclusive ranges of whole coordinates: for an
// int sx, x1 < sx < x2 holds exactly when xFirst <= sx <= xLast.
struct ScreenBox {
  int xFirst, xLast, yFirst, yLast;
};

// The least int above `edge`; false when there is none (edge NaN or >= INT_MAX).
bool FirstAbove(double edge, int& first) {
  if (!(edge < 2147483647.0)) return false;
  first = edge < -2147483648.0 ? INT_MIN : static_cast<int>(std::floor(edge)) + 1;
  return true;
}

// The greatest int below `edge`; false when there is none.
bool LastBelow(double edge, int& last) {
  if (!(edge > -2147483648.0)) return false;
  last = edge > 2147483647.0 ? INT_MAX : static_cast<int>(std::ceil(edge)) - 1;
  return true;
}

// False when no point can be inside.
bool InsideAsInts(const ParticleList::View& v, ScreenBox& box) {
  return FirstAbove(v.x1, box.xFirst) && LastBelow(v.x2, box.xLast) &&
         FirstAbove(v.y1, box.yFirst) && LastBelow(v.y2, box.yLast);
}

// TruncateSaturated on four lanes. The clamp to the floats at the ends of the int range keeps
// the conversion defined (NaN clamps low); the lanes too big or NaN are then mended.
Ints4 TruncateSaturated4(Floats4 v) {
  const Floats4 low = Floats4{} - 2147483648.0f, high = Floats4{} + 2147483520.0f;
  const Ints4 tooBig = v >= -low, notNumber = v != v;
  Floats4 clamped = v >= low ? v : low;
  clamped = clamped <= high ? clamped : high;
  // A lane too big converts to 2147483520 (0x7fffff80): its low seven bits make it INT_MAX.
  const Ints4 t = __builtin_convertvector(clamped, Ints4);
  return (t | (tooBig & 0x7f)) & ~notNumber;
}

// ClampAlpha on four lanes.
Floats4 ClampAlpha4(Floats4 a) {
  const Floats4 zero = {}, one = zero + 1.0f;
  a = a > one ? one : a;
  return a >= zero ? a : zero;
}

// The fields a cull reads; `look` holds four bytes per particle, red, green, blue and one
// Spark leaves unused.
struct SparkColumns {
  const float *x, *y, *life, *fullLife;
  const unsigned char* look;
};

static_assert(std::is_trivially_copyable_v<Spark> && sizeof(Spark) == 16 &&
                  offsetof(Spark, x) == 0 && offsetof(Spark, y) == 4 && offsetof(Spark, r) == 8 &&
                  offsetof(Spark, g) == 9 && offsetof(Spark, b) == 10 &&
                  offsetof(Spark, alpha) == 12,
              "a spark is stored as four 4-byte lanes: x, y, colour, alpha");

// Culls particles [first, end) into out, which has room for all of them; returns how many are
// shown. Four at a time: the four sparks are made as four columns, turned into four rows and
// stored whole, each at the end of those shown so far, so that a hidden one is overwritten.
// No branch: a test that skips the groups with none shown mispredicts more than it saves.
std::size_t CullRange(const SparkColumns& columns, const ParticleList::View& view,
                      const ScreenBox& box, std::size_t first, std::size_t end, Spark* out) {
  // Local copies: the stores through `out` would otherwise make the compiler load them again.
  const SparkColumns c = columns;
  const ParticleList::View v = view;
  const Ints4 xFirst = Ints4{} + box.xFirst, xLast = Ints4{} + box.xLast;
  const Ints4 yFirst = Ints4{} + box.yFirst, yLast = Ints4{} + box.yLast;
  std::size_t shown = 0, i = first;
  for (; i + 4 <= end; i += 4) {
    Floats4 xs, ys, ls, fs;
    Ints4 looks;
    std::memcpy(&xs, c.x + i, sizeof xs), std::memcpy(&ys, c.y + i, sizeof ys);
    const Doubles4 wx = __builtin_convertvector(xs, Doubles4) - v.originX + v.screenX0;
    const Doubles4 wy = __builtin_convertvector(ys, Doubles4) - v.originY + v.screenY0;
    const Ints4 sx = TruncateSaturated4(__builtin_convertvector(wx, Floats4));
    const Ints4 sy = TruncateSaturated4(__builtin_convertvector(wy, Floats4));
    const Ints4 outside = (xFirst > sx) | (sx > xLast) | (yFirst > sy) | (sy > yLast);
    std::memcpy(&ls, c.life + i, sizeof ls), std::memcpy(&fs, c.fullLife + i, sizeof fs);
    std::memcpy(&looks, c.look + 4 * i, sizeof looks);
    Ints4 alpha;
    const Floats4 a = ClampAlpha4(ls / fs);
    std::memcpy(&alpha, &a, sizeof alpha);
    const Ints4 xy01 = __builtin_shufflevector(sx, sy, 0, 4, 1, 5);
    const Ints4 xy23 = __builtin_shufflevector(sx, sy, 2, 6, 3, 7);
    const Ints4 la01 = __builtin_shufflevector(looks, alpha, 0, 4, 1, 5);
    const Ints4 la23 = __builtin_shufflevector(looks, alpha, 2, 6, 3, 7);
    const Ints4 s0 = __builtin_shufflevector(xy01, la01, 0, 1, 4, 5);
    const Ints4 s1 = __builtin_shufflevector(xy01, la01, 2, 3, 6, 7);
    const Ints4 s2 = __builtin_shufflevector(xy23, la23, 0, 1, 4, 5);
    const Ints4 s3 = __builtin_shufflevector(xy23, la23, 2, 3, 6, 7);
    std::memcpy(static_cast<void*>(out + shown), &s0, sizeof(Spark));
    shown += static_cast<std::size_t>(outside[0] + 1);
    std::memcpy(static_cast<void*>(out + shown), &s1, sizeof(Spark));
    shown += static_cast<std::size_t>(outside[1] + 1);
    std::memcpy(static_cast<void*>(out + shown), &s2, sizeof(Spark));
    shown += static_cast<std::size_t>(outside[2] + 1);
    std::memcpy(static_cast<void*>(out + shown), &s3, sizeof(Spark));
    shown += static_cast<std::size_t>(outside[3] + 1);
  }
  // The last one to three, one by one; a hidden one is overwritten here too.
  for (; i < end; ++i) {
    const int sx = TruncateSaturated(static_cast<float>(c.x[i] - v.originX + v.screenX0));
    const int sy = TruncateSaturated(static_cast<float>(c.y[i] - v.originY + v.screenY0));
    const bool inside = (v.x1 < sx) & (sx < v.x2) & (v.y1 < sy) & (sy < v.y2);
    Spark& s = out[shown];
    s.x = sx, s.y = sy;
    s.r = c.look[4 * i], s.g = c.look[4 * i + 1], s.b = c.look[4 * i + 2];
    s.alpha = ClampAlpha(c.life[i] / c.fullLife[i]);
    shown += inside;
  }
  return shown;
}

}  // namespace

ParticleList::Scratch::~Scratch() {
  if (settling.pool != nullptr) settling.pool->Join();
}

void ParticleList::Clear() {
  FinishSettling();
  Resize(0);
  held_.clear();
  heldSparks_ = 0;
  scratch_.trails.clear();
}

Particle ParticleList::At(std::size_t i) const {
  Particle p;
  p.xValue = x_[i], p.yValue = y_[i], p.xSpeed = xSpeed_[i], p.ySpeed = ySpeed_[i];
  p.colorR = look_[i].r, p.colorG = look_[i].g, p.colorB = look_[i].b;
  p.shedsTrail = look_[i].shedsTrail;
  p.life = life_[i], p.fullLife = fullLife_[i];
  return p;
}

void ParticleList::Set(std::size_t i, const Particle& p) {
  x_[i] = p.xValue, y_[i] = p.yValue, xSpeed_[i] = p.xSpeed, ySpeed_[i] = p.ySpeed;
  look_[i] = {p.colorR, p.colorG, p.colorB, p.shedsTrail};
  life_[i] = p.life, fullLife_[i] = p.fullLife;
}

void ParticleList::Resize(std::size_t n) {
  x_.resize(n), y_.resize(n), xSpeed_.resize(n), ySpeed_.resize(n);
  life_.resize(n), fullLife_.resize(n), look_.resize(n);
}

std::size_t ParticleList::Bytes() const {
  return Count() * (6 * sizeof(float) + sizeof(Look));
}

std::size_t ParticleList::Capacity() const {
  return std::min({x_.capacity(), y_.capacity(), xSpeed_.capacity(), ySpeed_.capacity(),
                   life_.capacity(), fullLife_.capacity(), look_.capacity()});
}

ParticleList::Fields ParticleList::Extend(std::size_t n) {
  const std::size_t first = Count();
  if (scratch_.settling.pool != nullptr && n > Capacity() - first) FinishSettling();
  Resize(first + n);
  return FieldsOf(first, n);
}

ParticleList::Fields ParticleList::FieldsOf(std::size_t first, std::size_t n) {
  return {{x_.data() + first, n},      {y_.data() + first, n},    {xSpeed_.data() + first, n},
          {ySpeed_.data() + first, n}, {life_.data() + first, n}, {fullLife_.data() + first, n},
          {look_.data() + first, n}};
}

void ParticleList::UseWorkerPool(WorkerPool* pool, std::size_t perTask) {
  burstPool = pool;
  sparksPerTask = std::clamp<std::size_t>(perTask, 1, std::size_t{1} << 30);
}

void ParticleList::AddBurst(const SparkBurst& burst) {
  if (burst.count == 0) return;
  held_.push_back(burst);
  heldSparks_ += burst.count;
  if (!holding_)
    SettleBursts();
  else
    StartSettling();
}

namespace {

// The pool that settles `sparks` held sparks, or none when they are too few to be worth
// waking its threads.
WorkerPool* SettlingPool(std::size_t sparks) {
  if (sparks < 2 * sparksPerTask) return nullptr;
  WorkerPool* pool = burstPool != nullptr ? burstPool : &SharedDrawingPool();
  return pool->Threads() > 1 ? pool : nullptr;
}

// Settles the sparks [begin, end) of bursts laid one after the other, starts[b] being the
// sparks before burst b: a task settles the parts of the bursts it covers.
void SettleSpan(ParticleList& list, const std::vector<SparkBurst>& bursts,
                const std::vector<std::size_t>& starts, std::size_t begin, std::size_t end) {
  // The last burst starting at or before `begin`; every held burst has sparks.
  std::size_t b = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), begin) -
                                           starts.begin() - 1);
  for (; b < bursts.size() && starts[b] < end; ++b)
    Particle::settleBurst(list, bursts[b], std::max(begin, starts[b]) - starts[b],
                          std::min(end, starts[b + 1]) - starts[b]);
}

// The running count of the bursts' sparks, one more than there are bursts; the total last.
void CountSparks(const std::vector<SparkBurst>& bursts, std::vector<std::size_t>& starts) {
  starts.resize(bursts.size() + 1);
  starts[0] = 0;
  for (std::size_t b = 0; b < bursts.size(); ++b) starts[b + 1] = starts[b] + bursts[b].count;
}

// Tasks of sparksPerTask sparks, the last one taking the rest.
int Tasks(std::size_t total) {
  return static_cast<int>(
      std::min<std::size_t>((total + sparksPerTask - 1) / sparksPerTask, INT_MAX));
}

}  // namespace

// Each spark is settled from its own numbers alone, so those settled meanwhile, on other
// threads, are the sparks the step would settle at its end.
void ParticleList::StartSettling() {
  Settling& s = scratch_.settling;
  if (s.pool != nullptr) {
    if (!s.pool->Finished()) return;
    FinishSettling();
  }
  if (heldSparks_ < 2 * sparksPerTask) return;
  if (!s.looked) s.usable = SettlingPool(heldSparks_), s.looked = true;
  WorkerPool* pool = s.usable;
  if (pool == nullptr) return;
  s.bursts.swap(held_);
  held_.clear();
  heldSparks_ = 0;
  CountSparks(s.bursts, s.starts);
  const std::size_t total = s.starts.back(), perTask = sparksPerTask;
  const int tasks = Tasks(total);
  s.pool = pool;
  pool->Start(tasks, [this, &s, total, perTask, last = tasks - 1](int task) {
    const std::size_t begin = static_cast<std::size_t>(task) * perTask;
    SettleSpan(*this, s.bursts, s.starts, begin, task == last ? total : begin + perTask);
  });
}

void ParticleList::FinishSettling() {
  Settling& s = scratch_.settling;
  if (s.pool == nullptr) return;
  s.pool->Join();
  s.pool = nullptr;
  s.bursts.clear();
}

// The held sparks, all bursts one after the other, are cut into tasks of sparksPerTask.
void ParticleList::SettleBursts() {
  FinishSettling();
  scratch_.settling.looked = false;
  if (held_.empty()) return;
  std::vector<std::size_t>& starts = scratch_.burstStarts;
  CountSparks(held_, starts);
  const std::size_t total = starts.back(), perTask = sparksPerTask;
  WorkerPool* pool = SettlingPool(total);
  if (pool == nullptr) {
    SettleSpan(*this, held_, starts, 0, total);
  } else {
    const int tasks = Tasks(total);
    pool->Run(tasks, [&, last = tasks - 1](int task) {
      const std::size_t begin = static_cast<std::size_t>(task) * perTask;
      SettleSpan(*this, held_, starts, begin, task == last ? total : begin + perTask);
    });
  }
  held_.clear();
  heldSparks_ = 0;
}

// The walk of a list that may grow while it runs: every particle present at the start is
// handled in order (removed when its life is below 0, else moved, aged and given its chance
// to shed a trail), then the trails shed meanwhile, in order. A trail never sheds one itself
// and draws no random number, so handling the trails after the others changes nothing but
// the order of work. The one trail a list walk does not reach is one shed by the element
// that was last when it was handled: the old last element, when no trail came before it.
void ParticleList::Update(float dt, RandomGenerator& random) {
  SettleBursts();
  const std::size_t count = Count();
  std::vector<Particle>& trails = scratch_.trails;
  trails.clear();
  // The removals first: the particles before the first one removed stay where they are,
  // the others close up behind them.
  const bool lastKept = count > 0 && !(life_[count - 1] < 0);
  std::size_t out = FirstRemoved(life_.data(), count);
  for (std::size_t i = out; i < count; ++i) {
    if (life_[i] < 0) continue;
    x_[out] = x_[i], y_[out] = y_[i], xSpeed_[out] = xSpeed_[i], ySpeed_[out] = ySpeed_[i];
    life_[out] = life_[i], fullLife_[out] = fullLife_[i], look_[out] = look_[i];
    ++out;
  }
  Resize(out);
  // Then all are moved and aged at once, a long list in chunks on the pool's threads (each
  // particle's values are its own, so the chunks change nothing), and their draws for trails
  // follow in order, from the new values, drawn in bulk: one number for each trail-shedding
  // particle, in order, all at once. They are counted per block of particles as the chunks
  // are moved, so that a picked draw (IntOf(draw, 0, 127) == 0, one in 128) finds its
  // particle, the d-th that sheds, by skipping whole blocks.
  const Look* const looks = look_.data();
  std::vector<std::uint32_t>& shedding = scratch_.sheddingPerBlock;
  const std::size_t blocks = (out + kShedBlock - 1) / kShedBlock;
  if (shedding.size() < blocks) shedding.resize(blocks);
  // Moves [begin, begin + n) and counts its shedding particles, block by block; begin is a
  // multiple of the block.
  const auto moveAndCount = [&](std::size_t begin, std::size_t n) {
    AdvanceInPlace(x_.data() + begin, y_.data() + begin, life_.data() + begin,
                   xSpeed_.data() + begin, ySpeed_.data() + begin, n, dt);
    std::size_t counted = 0;
    for (std::size_t first = begin; first < begin + n; first += kShedBlock) {
      const std::uint32_t c = CountShedding(looks + first, std::min(kShedBlock, begin + n - first));
      shedding[first / kShedBlock] = c;
      counted += c;
    }
    return counted;
  };
  const std::size_t perTask = sparksPerTask * kMovedPerSettled;  // a multiple of the block
  static_assert(kMovedPerSettled % kShedBlock == 0);
  WorkerPool* pool = out < 2 * perTask      ? nullptr
                     : burstPool != nullptr ? burstPool
                                            : &SharedDrawingPool();
  std::size_t toDraw = 0;
  if (pool == nullptr || pool->Threads() == 1) {
    toDraw = moveAndCount(0, out);
  } else {
    const std::size_t tasks = std::min<std::size_t>((out + perTask - 1) / perTask, INT_MAX);
    std::vector<std::size_t>& counted = scratch_.countedPerTask;
    counted.assign(tasks, 0);
    pool->Run(static_cast<int>(tasks), [&](int task) {
      const std::size_t begin = static_cast<std::size_t>(task) * perTask;
      counted[static_cast<std::size_t>(task)] = moveAndCount(begin, std::min(perTask, out - begin));
    });
    for (const std::size_t c : counted) toDraw += c;
  }
  std::vector<std::uint32_t>& draws = scratch_.trailDraws;
  if (draws.size() < toDraw) draws.resize(toDraw);
  random.Fill(draws.data(), toDraw);
  std::size_t block = 0, shedBefore = 0;  // the shedding particles in the blocks before `block`
  bool lastShedUnvisited = false;
  const auto pick = [&](std::size_t d) {
    while (shedBefore + shedding[block] <= d) shedBefore += shedding[block++];
    std::size_t i = block * kShedBlock;
    for (std::size_t k = d - shedBefore;; ++i)
      if (looks[i].shedsTrail != 0 && k-- == 0) break;
    if (xSpeed_[i] == 0 || ySpeed_[i] == 0) return;
    if (lastKept && i + 1 == out && trails.empty()) lastShedUnvisited = true;
    const Look look = looks[i];
    trails.push_back(Particle::Create(x_[i], y_[i], 0, 0, look.r, look.g, look.b, life_[i] / 2, 0));
  };
  constexpr std::uint32_t kPicked = std::uint32_t{1} << 25;  // the draws IntOf(0, 127) makes 0
  std::size_t d = 0;
  for (; d + kPickBlock <= toDraw; d += kPickBlock) {
    if (!AnyPicked(draws.data() + d)) continue;
    for (std::size_t j = 0; j < kPickBlock; ++j)
      if (draws[d + j] < kPicked) pick(d + j);
  }
  for (; d < toDraw; ++d)
    if (draws[d] < kPicked) pick(d);
  for (Particle& t : trails) {
    if (!lastShedUnvisited) {
      if (t.life < 0) continue;
      t.xValue = Advance(t.xValue, t.xSpeed, dt), t.yValue = Advance(t.yValue, t.ySpeed, dt);
      t.life -= dt;
    }
    AddLast(t);
  }
}

std::span<const Spark> ParticleList::Cull(const View& v, WorkerPool& pool) const {
  const std::size_t count = Count();
  ScreenBox box;
  if (count == 0 || !InsideAsInts(v, box)) return {};
  std::vector<Spark>& visible = scratch_.visible;
  if (visible.size() < count) visible.resize(count);
  const SparkColumns columns{x_.data(), y_.data(), life_.data(), fullLife_.data(),
                             reinterpret_cast<const unsigned char*>(look_.data())};
  const std::size_t threads = static_cast<std::size_t>(pool.Threads());
  const int chunks =
      threads == 1
          ? 1
          : static_cast<int>(std::min(threads * kChunksPerThread, count / kSparksPerChunk));
  if (chunks <= 1) return {visible.data(), CullRange(columns, v, box, 0, count, visible.data())};

  // Chunk k covers [begin(k), begin(k + 1)), whole groups of four but for the last. The
  // first culls straight into the result, the others into the same place of `staged`, and
  // each then moves its points behind those of the chunks before it.
  const auto begin = [&](int k) {
    return k == chunks ? count : count * static_cast<std::size_t>(k) / chunks / 4 * 4;
  };
  std::vector<Spark>& staged = scratch_.staged;
  if (staged.size() < count) staged.resize(count);
  std::vector<std::size_t>& shown = scratch_.chunkShown;
  shown.assign(static_cast<std::size_t>(chunks) + 1, 0);
  pool.Run(chunks, [&](int k) {
    Spark* out = k == 0 ? visible.data() : staged.data() + begin(k);
    shown[static_cast<std::size_t>(k) + 1] =
        CullRange(columns, v, box, begin(k), begin(k + 1), out);
  });
  for (int k = 0; k < chunks; ++k) shown[k + 1] += shown[k];  // now where each chunk's go
  pool.Run(chunks - 1, [&](int task) {
    const int k = task + 1;
    std::copy_n(staged.data() + begin(k), shown[k + 1] - shown[k], visible.data() + shown[k]);
  });
  return {visible.data(), shown[chunks]};
}
