// The pattern engine's oracle: reads cases (one JSON array per line: pattern, flags, text, start,
// whole) from the file named on the command line and prints, per case, node's RegExp answer as a
// JSON line: "error" when the pattern does not compile, null for no match, else the match and
// group offsets, -1 for a group that took no part. ASCII texts, so UTF-16 offsets are byte offsets.
'use strict';
const fs = require('fs');
const lines = fs.readFileSync(process.argv[2], 'utf8').split('\n').filter((l) => l.length > 0);
const out = [];
for (const line of lines) {
  const [pattern, flags, text, start, whole] = JSON.parse(line);
  let f = 'd';
  if (flags & 1) f += 'i';
  if (flags & 2) f += 'm';
  let re;
  try {
    re = whole ? new RegExp('(?:' + pattern + ')(?![^])', f + 'y') : new RegExp(pattern, f + 'g');
    new RegExp(pattern, f);
  } catch (e) {
    out.push('error');
    continue;
  }
  re.lastIndex = whole ? 0 : Math.min(Math.max(start, 0), text.length);
  const m = re.exec(text);
  if (!m) {
    out.push('null');
    continue;
  }
  const result = [];
  for (const g of m.indices) {
    if (g === undefined) result.push(-1, -1);
    else result.push(g[0], g[1]);
  }
  out.push(JSON.stringify(result));
}
process.stdout.write(out.join('\n') + '\n');
