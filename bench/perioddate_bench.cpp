// perioddate_bench: parsePeriodDate on the common numeric forms and a few
// named ones, against strptime("%Y-%m-%d") on the same ISO texts in the same
// run. After the table it prints, for each form, how many times faster than
// strptime it is (goal: the ISO form at least 3x, no form below 1x).
//
// Each benchmark cycles through 1024 texts of different dates, so that the
// branch predictor cannot learn one text.

#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "perioddate/perioddate.h"

namespace {

using namespace std::chrono;

// A text is picked with i++ % kTexts inside the timed loops; as a power of two this costs a mask,
// not a division.
constexpr std::size_t kTexts = 1024;

const char* const kAbbreviations[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kNames[] = {"January",   "February", "March",    "April",
                              "May",       "June",     "July",     "August",
                              "September", "October",  "November", "December"};
// Starts at Sunday because weekday::c_encoding() counts Sunday as 0.
const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// The text layouts under test. A new one needs a case in write() and an entry in registerAll().
enum class Form {
  iso,
  isoTime,
  slash,
  digits8,
  epoch10,
  dayMonDash,
  monthName,
  weekdayComma,
  weekdayMonth
};

// Formats one moment in the given layout. `second` is the second of the day, 0 to 86399: 45296
// becomes 12:34:56. Layouts without a time ignore it.
std::string write(Form form, sys_days day, int second) {
  year_month_day date{day};
  int y = static_cast<int>(date.year());
  unsigned m = static_cast<unsigned>(date.month());
  unsigned d = static_cast<unsigned>(date.day());
  const char* wkd = kWeekdays[weekday{day}.c_encoding()];
  int hh = second / 3600, mm = second / 60 % 60, ss = second % 60;
  char text[64];
  switch (form) {
    case Form::iso:
      std::snprintf(text, sizeof text, "%04d-%02u-%02u", y, m, d);
      break;
    case Form::isoTime:
      std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", y, m, d, hh, mm, ss);
      break;
    case Form::slash:
      std::snprintf(text, sizeof text, "%u/%u/%04d", m, d, y);
      break;
    case Form::digits8:
      std::snprintf(text, sizeof text, "%04d%02u%02u", y, m, d);
      break;
    case Form::epoch10:
      // Days since 1970 times 86400 plus the second, widened to long long first because the
      // product outgrows 32 bits. 2001-09-10 is day 11575, so its midnight is 1000080000.
      std::snprintf(text, sizeof text, "%010lld",
                    static_cast<long long>(day.time_since_epoch().count()) * 86400 + second);
      break;
    case Form::dayMonDash:
      std::snprintf(text, sizeof text, "%02u-%s-%04d", d, kAbbreviations[m - 1], y);
      break;
    case Form::monthName:
      std::snprintf(text, sizeof text, "%s %u, %04d", kNames[m - 1], d, y);
      break;
    case Form::weekdayComma:
      std::snprintf(text, sizeof text, "%s, %02u %s %04d %02d:%02d:%02d +0000", wkd, d,
                    kAbbreviations[m - 1], y, hh, mm, ss);
      break;
    case Form::weekdayMonth:
      // %2u pads a one-digit day with a space, so the 5th gives two spaces after the month.
      std::snprintf(text, sizeof text, "%s %s %2u %02d:%02d:%02d %04d", wkd, kAbbreviations[m - 1],
                    d, hh, mm, ss, y);
      break;
  }
  return text;
}

/// The same 1024 dates between 2001-09-09 and 2286 (10-digit epoch counts)
/// for every form, from a fixed seed.
std::vector<std::string> texts(Form form) {
  std::vector<std::string> out;
  std::uint64_t state = 0x9e3779b97f4a7c15ULL;
  for (std::size_t i = 0; i < kTexts; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // Both values come from the upper bits, since the low bits of a generator modulo 2^64 repeat
    // after short periods.
    int offset = static_cast<int>((state >> 33) % 100000);
    int second = static_cast<int>((state >> 13) % 86400);
    // The epoch form stays at ten digits over the whole range: the smallest count is 1000080000,
    // and the largest offset, 99999 days, ends at 9640079999.
    out.push_back(write(form, sys_days{year{2001} / September / 10} + days{offset}, second));
  }
  return out;
}

void parse(benchmark::State& state, Form form) {
  const std::vector<std::string> cells = texts(form);
  // Every text is tried before timing starts, so a form the parser rejects shows up as an error
  // instead of as the speed of its failure path.
  for (const std::string& cell : cells) {
    if (!rxsplit::parsePeriodDate(cell)) {
      state.SkipWithError(("rejected: " + cell).c_str());
      return;
    }
  }
  std::size_t i = 0;
  for (auto _ : state) {
    // DoNotOptimize keeps the otherwise unused result, and with it the call, from being optimized
    // away.
    auto date = rxsplit::parsePeriodDate(cells[i++ % kTexts]);
    benchmark::DoNotOptimize(date);
  }
}

void strptimeIso(benchmark::State& state) {
  const std::vector<std::string> cells = texts(Form::iso);
  std::size_t i = 0;
  for (auto _ : state) {
    // A fresh tm for each text, so its zeroing counts in the baseline's time.
    std::tm tm{};
    const char* end = strptime(cells[i++ % kTexts].c_str(), "%Y-%m-%d", &tm);
    benchmark::DoNotOptimize(end);
    benchmark::DoNotOptimize(tm);
  }
}

// Shared by the registration and the lookup in main(), which must agree on the name.
constexpr const char* kBaseline = "strptime/iso";

void registerAll() {
  benchmark::RegisterBenchmark(kBaseline, strptimeIso);
  const std::pair<const char*, Form> forms[] = {
      {"parsePeriodDate/iso", Form::iso},
      {"parsePeriodDate/iso_time", Form::isoTime},
      {"parsePeriodDate/slash", Form::slash},
      {"parsePeriodDate/digits8", Form::digits8},
      {"parsePeriodDate/epoch10", Form::epoch10},
      {"parsePeriodDate/day_mon_dash", Form::dayMonDash},
      {"parsePeriodDate/month_name", Form::monthName},
      {"parsePeriodDate/weekday_comma", Form::weekdayComma},
      {"parsePeriodDate/weekday_month", Form::weekdayMonth},
  };
  for (const auto& [name, form] : forms) benchmark::RegisterBenchmark(name, parse, form);
}

/// The console table, and each benchmark's time per text kept for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Aggregates such as the mean over repetitions are left out, as are failed runs, whose times
      // mean nothing.
      if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
      // The adjusted time is per iteration in the run's own unit, and the multiplier is that
      // unit's count per second: 0.05 us gives 0.05 * 1e9 / 1e6 = 50 ns.
      double ns = run.GetAdjustedCPUTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
      auto [it, added] = nanoseconds_.emplace(run.benchmark_name(), ns);
      // With repetitions the same name comes again, and the fastest one is kept.
      if (!added && ns < it->second) it->second = ns;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  const std::map<std::string, double>& nanoseconds() const { return nanoseconds_; }

 private:
  std::map<std::string, double> nanoseconds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize() has removed the flags it knows from argv, so whatever remains is a mistake.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  registerAll();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const std::map<std::string, double>& ns = reporter.nanoseconds();
  auto baseline = ns.find(kBaseline);
  // A benchmark filter can leave the baseline out; without it there is nothing to divide by and no
  // ratios are printed.
  if (baseline == ns.end()) return 0;
  std::printf(
      "\nspeed against strptime(\"%%Y-%%m-%%d\") on the same ISO texts (%.1f ns per text):\n",
      baseline->second);
  bool met = true;
  for (const auto& [name, time] : ns) {
    if (name == kBaseline) continue;
    // Above 1 means faster than strptime: 60 ns against 20 ns gives 3.00x, which just meets the
    // ISO goal.
    double ratio = baseline->second / time;
    bool iso = name == "parsePeriodDate/iso";
    bool ok = iso ? ratio >= 3 : ratio >= 1;
    met = met && ok;
    std::printf("  %-32s %7.1f ns  %5.2fx  (goal %s: %s)\n", name.c_str(), time, ratio,
                iso ? ">= 3x" : ">= 1x", ok ? "met" : "MISSED");
  }
  // The verdict covers only the forms that ran, and it does not change the exit status.
  std::printf("%s\n", met ? "all speed goals met" : "speed goals MISSED");
  return 0;
}
