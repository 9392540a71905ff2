#pragma once

// The benchmark's peer: the same report made by DuckDB (duckdb/duckdb_peer.mjs
// through node and @duckdb/node-api), each run a fresh node process.

#include <cstdint>
#include <optional>
#include <string>

namespace bench {

struct DuckDbPeer {
  std::string script;  // absolute path of duckdb_peer.mjs, beside its node_modules
};

/// The peer that stands in `dir` (the copy of bench/duckdb beside the
/// benchmark), its package installed there with `npm ci` when it is not yet.
/// Nothing, with the reason in `why`, when node, npm or the package cannot
/// be had.
std::optional<DuckDbPeer> setUpDuckDbPeer(const std::string& dir, std::string* why);

struct PeerRun {
  std::int64_t started = 0;  // CLOCK_MONOTONIC before the fork
  std::int64_t exited = 0;   // after the process was reaped
  double cpuSeconds = 0;
  std::int64_t peakKib = 0;
  std::int64_t sales = 0;  // as the peer counted them
  double seconds() const { return static_cast<double>(exited - started) / 1e9; }
};

/// Runs the peer on `report` (an absolute path) with `threads` threads in
/// `workDir`, which it creates; nothing, with the reason in `why`, when the
/// run fails.
std::optional<PeerRun> runDuckDbPeer(const DuckDbPeer& peer, const std::string& report, int threads,
                                     const std::string& workDir, std::string* why);

/// Removes `dir` and everything under it.
void removeTree(const std::string& dir);

}  // namespace bench
