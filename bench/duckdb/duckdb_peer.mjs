// duckdb_peer: the report rxsplit makes, made by DuckDB instead, for the
// benchmark's side-by-side measurement.
//
//   node duckdb_peer.mjs REPORT THREADS
//
// Reads REPORT (a dispensing report as gen_report writes it), merges its
// dispensings by store, DIN and day with summed quantities, and writes into
// the working directory CentralSales.csv and one purchase file per store
// under the folder duckdb-purchases/ (COPY ... PARTITION_BY). Prints one
// line, "sales N stores S ms M", M being the time from the module's start
// to the last file written.
import { DuckDBInstance } from '@duckdb/node-api';

const started = performance.now();
const [report, threadsArg] = process.argv.slice(2);
const threads = Number.parseInt(threadsArg ?? '', 10);
if (!report || !(threads >= 1)) {
  console.error('usage: node duckdb_peer.mjs REPORT THREADS');
  process.exit(2);
}

const quote = (text) => `'${text.replaceAll("'", "''")}'`;

const instance = await DuckDBInstance.create(':memory:', { threads: String(threads) });
const connection = await instance.connect();
await connection.run(`SET threads = ${threads}`);

// Every cell as text, as the report holds it: two title lines, then the
// header. The store is the customer cell cleaned as rxsplit cleans it
// (ASCII letters, digits and spaces kept, then trimmed). A record whose Pill ID, Dispensed or Period does not convert (the
// total line) is no dispensing. Dispensed may be "1,000"; Period is
// yyyy-mm-dd, the form gen_report writes.
await connection.run(`
  CREATE TEMP TABLE sales AS
  WITH rows AS (
    SELECT trim(regexp_replace("Customer", '[^A-Za-z0-9 ]', '', 'g')) AS store,
           try_cast("Pill ID" AS BIGINT) AS din,
           try_cast(replace("Dispensed", ',', '') AS DOUBLE) AS qty,
           try_strptime("Period", '%Y-%m-%d')::DATE AS day
    FROM read_csv(${quote(report)}, skip = 2, header = true, all_varchar = true,
                  delim = ',', quote = '"', escape = '"')
  ),
  sums AS (
    SELECT store, din, day, sum(qty) AS qty
    FROM rows
    WHERE din IS NOT NULL AND qty IS NOT NULL AND day IS NOT NULL
    GROUP BY store, din, day
  ),
  digits AS (
    SELECT store, right('0000' || regexp_replace(md5(store), '[^0-9]', '', 'g'), 4) AS digits
    FROM (SELECT DISTINCT store FROM sums)
  )
  SELECT s.store, s.din, s.day, s.qty,
         'T' || d.digits || dayofyear(s.day) || right('0' || abs(s.din)::VARCHAR, 2) AS rx
  FROM sums s JOIN digits d USING (store)
`);

await connection.run(`
  COPY (SELECT din::VARCHAR AS din, strftime(day, '%Y-%m-%d') AS filldate,
               printf('%.1f', qty) AS qty, rx, store AS patientname FROM sales)
  TO 'CentralSales.csv' (FORMAT csv, HEADER, FORCE_QUOTE *)
`);

await connection.run(`
  COPY (SELECT rx AS "Invoice", din::VARCHAR AS "DIN", '1' AS "Pack Size",
               printf('%.1f', qty) AS "Qty", strftime(day, '%Y-%m-%d') AS "Invoice Date",
               store FROM sales)
  TO 'duckdb-purchases' (FORMAT csv, HEADER, FORCE_QUOTE *, PARTITION_BY (store),
                         OVERWRITE_OR_IGNORE)
`);

const counts = await connection.runAndReadAll(
  'SELECT count(*)::INTEGER, count(DISTINCT store)::INTEGER FROM sales');
const [sales, stores] = counts.getRows()[0];
const ms = performance.now() - started;
console.log(`sales ${sales} stores ${stores} ms ${ms.toFixed(1)}`);
connection.closeSync();
instance.closeSync();
