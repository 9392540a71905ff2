// gen_report: writes a realistic central-fill dispensing report of a chosen
// size, for benchmarking the whole run.
//
//   gen_report [--rows N] [--seed S] [--skew PERCENT] [--distinct] [-o FILE]
//
// N is a plain count or a power of ten written 1eK (1e4 .. 1e7 are the sizes
// the benchmark uses); the report goes to FILE, or to standard output.
// One seed always gives the same bytes: the generator is its own PRNG
// (xoshiro256** seeded through splitmix64) and uses integer arithmetic only,
// so neither the standard library nor the platform changes the output.
//
// The report: two title records, a header of eight columns (Rx Number,
// Customer, Period, Drug Name, Pill ID, Dispensed, Pharmacist, Status), one
// data row per dispensing in date order over March 2020, and a total record.
// Customers are 40 stores with punctuated names (one quoted for its comma,
// one with a non-ASCII letter); Pill IDs are 4000 DINs of eight digits with
// leading zeros; drug names are always quoted (some hold commas or an inch
// mark written as a doubled quote); quantities are such as 30, 0.5 and
// "1,000". PERCENT of the rows (default 50) draw their DIN from a small hot
// set, so that they merge into existing sales; the others draw it uniformly,
// so that a month gives many sales per store and day and long runs of
// colliding transaction numbers. With --distinct every row is a sale of its
// own: its DIN is the row's own number, so nothing merges and the sales list
// is as long as the report.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct SplitMix64 {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
};

class Xoshiro256 {
 public:
  explicit Xoshiro256(std::uint64_t seed) {
    SplitMix64 sm{seed};
    for (auto& word : s_) word = sm.next();
  }

  std::uint64_t next() {
    const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
  }

  /// A number in [0, n), n > 0. The modulo bias is below 2^-40 for the
  /// small n used here and, being deterministic, harmless.
  std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }

 private:
  static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  std::uint64_t s_[4];
};

// Store names as a chain's export writes them: punctuation, a "#", an
// apostrophe, one name with a comma (so quoted) and one with an accent.
constexpr std::string_view kStores[] = {
    "Main St. Pharmacy",
    "North #5 Clinic",
    "Lakeshore Apothecary",
    "St. Mary's Health Centre",
    "Dr. Patel's Pharmacy (Eastgate)",
    "Riverside Drug Mart #12",
    "O'Neill & Sons Pharmacy",
    "Bay/Bloor Pharmacy",
    "Hillcrest Rx - Unit 4",
    "Westside Medical Pharmacy",
    "Smith, Jones & Co. Pharmacy",
    "Pharmacie Caf\xc3\xa9 Nord",
    "Queen St. W. Dispensary",
    "Maple Grove Pharmacy #3",
    "Elm Ave. Health Mart",
    "Harbourfront Pharmacy Ltd.",
    "Sunnybrook Care Home (B-Wing)",
    "Kingsway Drugs #7",
    "Parkdale Community Pharmacy",
    "Don Mills Rx #21",
    "Scarborough Town Ctr. Pharmacy",
    "Oakville Wellness #2",
    "Beaches Pharmacy & Wellness",
    "Yorkville Apothecary",
    "Leslieville Drug Store",
    "High Park Pharmacy #9",
    "Danforth Ave. Pharmacy",
    "Junction Rx: West",
    "Cabbagetown Pharmacy",
    "Etobicoke Gen. Hosp. Outpatient",
    "Mississauga Rd. Pharmacy #15",
    "Brampton Care Centre #1",
    "Markham Village Pharmacy",
    "Richmond Hill Drugs #4",
    "Vaughan Mills Pharmacy",
    "Pickering Town Pharmacy",
    "Ajax Health Centre #6",
    "Whitby Shores Pharmacy",
    "Oshawa Centre Rx #8",
    "Newmarket Pharmacy (Main)",
};
constexpr std::uint32_t kStoreCount = sizeof kStores / sizeof kStores[0];
static_assert(kStoreCount == 40);

// Drug names exactly as written in the file: always quoted, some holding a
// comma or a doubled quote.
constexpr std::string_view kDrugs[] = {
    R"("Atorvastatin 20mg")", R"("Metformin 500mg")",     R"("Amoxicillin 250mg/5mL, 100mL")",
    R"("Salbutamol Inh")",    R"("Levothyroxine 50mcg")", R"("Glargine 100U/mL, 3mL")",
    R"("Amlodipine 5mg")",    R"("Ramipril 10mg")",       R"("Rosuvastatin 10mg")",
    R"("Pantoprazole 40mg")", R"("HCTZ 25mg")",           R"("Sertraline 50mg")",
    R"("Gauze 4"" x 5yd")",   R"("Apixaban 5mg")",        R"("Prednisone 5mg")",
    R"("Warfarin 2mg")",
};
constexpr std::uint32_t kDrugCount = sizeof kDrugs / sizeof kDrugs[0];

// Quantity cells and their value in hundredths, for the total record.
struct Quantity {
  std::string_view cell;
  std::int64_t hundredths;
};
constexpr Quantity kQuantities[] = {
    {"30", 3000},   {"30", 3000},          {"60", 6000},   {"90", 9000},
    {"28", 2800},   {"100", 10000},        {"0.5", 50},    {"7.5", 750},
    {"1", 100},     {"2.5", 250},          {"120", 12000}, {"\"1,000\"", 100000},
    {"180", 18000}, {"\"1,500\"", 150000}, {"14", 1400},   {"0.25", 25},
};
constexpr std::uint32_t kQuantityCount = sizeof kQuantities / sizeof kQuantities[0];

constexpr std::string_view kPharmacists[] = {"JL", "MK", "AP", "RS", "TN", "CW"};
constexpr std::uint32_t kDinCount = 4000;
constexpr std::uint32_t kHotDins = 32;
constexpr int kDays = 31;

/// `value` in decimal, with leading zeros up to `width` digits.
void appendPadded(std::string& out, std::uint64_t value, int width) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int i = n; i < width; ++i) out += '0';
  while (n > 0) out += digits[--n];
}

/// 4000 distinct DINs of up to seven significant digits, written as eight
/// digits (so most have leading zeros), in a seeded order.
std::vector<std::string> makeDins(Xoshiro256& rng) {
  std::vector<bool> used(2500000, false);
  std::vector<std::string> dins;
  dins.reserve(kDinCount);
  while (dins.size() < kDinCount) {
    std::uint32_t value = 100000 + rng.below(2400000);
    if (used[value]) continue;
    used[value] = true;
    std::string din;
    appendPadded(din, value, 8);
    dins.push_back(std::move(din));
  }
  return dins;
}

struct Options {
  std::uint64_t rows = 100000;
  std::uint64_t seed = 1;
  std::uint32_t skew = 50;
  bool distinct = false;
  const char* out = nullptr;
};

bool parseCount(const char* text, std::uint64_t* value) {
  std::string_view s(text);
  std::size_t e = s.find_first_of("eE");
  std::uint64_t mantissa = 0;
  std::string_view digits = s.substr(0, e);
  if (digits.empty() || digits.size() > 12) return false;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (e != std::string_view::npos) {
    std::string_view exp = s.substr(e + 1);
    if (exp.size() != 1 || exp[0] < '0' || exp[0] > '9') return false;
    for (int i = 0; i < exp[0] - '0'; ++i) mantissa *= 10;
  }
  *value = mantissa;
  return true;
}

[[noreturn]] void usage(const char* why) {
  std::fprintf(
      stderr,
      "gen_report: %s\n"
      "usage: gen_report [--rows N|1eK] [--seed S] [--skew PERCENT] [--distinct] [-o FILE]\n",
      why);
  std::exit(2);
}

Options parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--distinct") {
      options.distinct = true;
      continue;
    }
    if (i + 1 >= argc) usage("missing value after an option");
    const char* value = argv[++i];
    std::uint64_t number = 0;
    if (arg == "--rows") {
      if (!parseCount(value, &number) || number < 1 || number > 100000000) {
        usage("--rows wants a count from 1 to 1e8");
      }
      options.rows = number;
    } else if (arg == "--seed") {
      if (!parseCount(value, &number)) usage("--seed wants a number");
      options.seed = number;
    } else if (arg == "--skew") {
      if (!parseCount(value, &number) || number > 100) usage("--skew wants 0 to 100");
      options.skew = static_cast<std::uint32_t>(number);
    } else if (arg == "-o") {
      options.out = value;
    } else {
      usage("unknown option");
    }
  }
  return options;
}

class Output {
 public:
  explicit Output(std::FILE* file) : file_(file) { buffer_.reserve(kFlushAt + 4096); }

  std::string& buffer() { return buffer_; }

  void maybeFlush() {
    if (buffer_.size() >= kFlushAt) flush();
  }

  void flush() {
    if (!buffer_.empty() &&
        std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
      std::fprintf(stderr, "gen_report: write: %s\n", std::strerror(errno));
      std::exit(1);
    }
    buffer_.clear();
  }

 private:
  static constexpr std::size_t kFlushAt = 1 << 20;
  std::FILE* file_;
  std::string buffer_;
};

void appendHundredths(std::string& out, std::int64_t hundredths) {
  // "1,234,567.25" style, quoted because of its commas.
  std::string whole;
  appendPadded(whole, static_cast<std::uint64_t>(hundredths / 100), 0);
  out += '"';
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0) out += ',';
    out += whole[i];
  }
  if (hundredths % 100 != 0) {
    out += '.';
    appendPadded(out, static_cast<std::uint64_t>(hundredths % 100), 2);
  }
  out += '"';
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parseOptions(argc, argv);
  std::FILE* file = stdout;
  if (options.out != nullptr) {
    file = std::fopen(options.out, "wb");
    if (file == nullptr) {
      std::fprintf(stderr, "gen_report: open %s: %s\n", options.out, std::strerror(errno));
      return 1;
    }
  }

  Xoshiro256 rng(options.seed);
  const std::vector<std::string> dins = makeDins(rng);

  Output output(file);
  std::string& out = output.buffer();
  out += "Central Fill Dispensing Report,,,,,,,\n";
  out += "\"Period: March 1, 2020 to March 31, 2020\",,,,,,,\n";
  out += "Rx Number,Customer,Period,Drug Name,Pill ID,Dispensed,Pharmacist,Status\n";

  std::int64_t totalHundredths = 0;
  for (std::uint64_t row = 0; row < options.rows; ++row) {
    // Rows stand in date order, as an export sorted by period does.
    const int day = 1 + static_cast<int>(row * kDays / options.rows);
    const std::uint32_t store = rng.below(kStoreCount);
    std::uint32_t din;
    if (rng.below(100) < options.skew) {
      // The least of three draws: a few DINs carry most of these rows.
      din = std::min({rng.below(kHotDins), rng.below(kHotDins), rng.below(kHotDins)});
    } else {
      din = rng.below(kDinCount);
    }
    const Quantity& quantity = kQuantities[rng.below(kQuantityCount)];
    totalHundredths += quantity.hundredths;

    appendPadded(out, 1000000 + row, 0);
    out += ',';
    const std::string_view name = kStores[store];
    if (name.find(',') != std::string_view::npos) {
      out += '"';
      out += name;
      out += '"';
    } else {
      out += name;
    }
    out += ",2020-03-";
    appendPadded(out, static_cast<std::uint64_t>(day), 2);
    out += ',';
    out += kDrugs[din % kDrugCount];
    out += ',';
    if (options.distinct) {
      appendPadded(out, row + 1, 8);
    } else {
      out += dins[din];
    }
    out += ',';
    out += quantity.cell;
    out += ',';
    out += kPharmacists[rng.below(6)];
    out += rng.below(20) == 0 ? ",Refill\n" : ",Filled\n";
    output.maybeFlush();
  }
  out += "Total,,,,,";
  appendHundredths(out, totalHundredths);
  out += ",,\n";
  output.flush();

  if (std::fflush(file) != 0 || (file != stdout && std::fclose(file) != 0)) {
    std::fprintf(stderr, "gen_report: write: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}
