// Parses one OFD file with the ofd.js package (parse only, no rendering) REPEAT times and prints one JSON
// line like bench_ofd --file: {"file", "pages", "parse_ms"}, the median CPU milliseconds of one pass. Run by
// scripts/bench-ofd with NODE_PATH pointing at the folder that holds the package.
'use strict';
const fs = require('fs');
const path = require('path');

const [file, repeatText] = process.argv.slice(2);
const repeat = Math.max(1, parseInt(repeatText || '1', 10));
const out = (text) => process.stdout.write(text + '\n');
// The package logs while it parses; keep our output to the one result line.
for (const k of ['log', 'info', 'warn', 'error', 'debug']) console[k] = () => {};

// The package is written for browsers. Under Node it needs an Image object for image resources: this
// stand-in reports every image as loaded at once, so parsing proceeds without decoding pixels.
global.Image = class {
  set src(value) { this._src = value; setImmediate(() => this.onload && this.onload()); }
  get src() { return this._src; }
};
const fail = (err) => {
  out(JSON.stringify({ file: path.basename(file), error: String(err && err.message || err).slice(0, 200) }));
  process.exit(1);
};
process.on('uncaughtException', fail);
process.on('unhandledRejection', fail);

const { parseOfdDocument } = require('ofd.js');

function parseOnce(bytes) {
  return new Promise((resolve, reject) => {
    parseOfdDocument({
      ofd: bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength),
      success: (docs) => resolve(docs.reduce((n, d) => n + ((d && d.pages) ? d.pages.length : 0), 0)),
      fail: (err) => reject(err),
    });
  });
}

// Every pass is timed in CPU time (user + system of the whole process, as V8 parses and collects garbage on
// helper threads too); the median of the passes is reported, as bench_ofd does for its side.
(async () => {
  const bytes = fs.readFileSync(file);
  let pages = 0;
  const ms = [];
  try {
    for (let i = 0; i < repeat; ++i) {
      const start = process.cpuUsage();
      pages = await parseOnce(bytes);
      const cpu = process.cpuUsage(start);
      ms.push((cpu.user + cpu.system) / 1000);
    }
  } catch (err) {
    fail(err);
  }
  ms.sort((a, b) => a - b);
  const mid = ms.length >> 1;
  const median = ms.length % 2 ? ms[mid] : (ms[mid - 1] + ms[mid]) / 2;
  out(JSON.stringify({ file: path.basename(file), pages, parse_ms: Number(median.toFixed(4)) }));
})();
