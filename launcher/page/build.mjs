// Builds the launcher's page into one HTML file (React's production build and the page's code in
// one inline module script, the style sheet inline), or the page's node tests into bundles that
// node's test runner then runs.
//   node build.mjs --out <page.html> [--setting name=value ...]
//   node build.mjs --tests [<folder>]   (without a folder: a new one under the temporary folder)
import { build } from 'esbuild';
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
const settingNames = ['playSite', 'playDomain', 'playAccount', 'familySettings', 'appApproval', 'nameSite', 'gameDomain'];

function fail(message) {
  console.error(`build.mjs: ${message}`);
  process.exit(1);
}

async function buildPage(out, settings) {
  const result = await build({
    entryPoints: [join(here, 'src/main.jsx')],
    bundle: true,
    format: 'esm',
    minify: true,
    write: false,
    legalComments: 'none',
    target: ['es2020'],
    jsx: 'automatic',
    loader: { '.png': 'dataurl' },
    define: { 'process.env.NODE_ENV': '"production"', DROVIK_PAGE_SETTINGS: JSON.stringify(settings) },
    logLevel: 'warning',
  });
  const script = result.outputFiles[0].text.trim();
  if (/<\/script/i.test(script)) fail('the script holds "</script"');
  if (/\beval\s*\(|\bnew\s+Function\s*\(/.test(script)) fail('the script holds eval or new Function');
  const style = readFileSync(join(here, 'src/theme.css'), 'utf8').trim();
  if (/<\/style/i.test(style)) fail('the style sheet holds "</style"');
  const html =
    '<!doctype html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n' +
    '<meta name="viewport" content="width=device-width, initial-scale=1.0">\n<title>Drovik Launcher</title>\n' +
    '<style>html,body{margin:0;background:#0d1117;color:#e6edf3}</style>\n' +
    `<script type="module">${script}</script>\n<style>${style}</style>\n</head>\n<body>\n<div id="root"></div>\n</body>\n</html>\n`;
  mkdirSync(dirname(out), { recursive: true });
  writeFileSync(out, html);
}

async function buildTests(folder, temporary) {
  const tests = readdirSync(join(here, 'test')).filter((f) => /\.test\.jsx?$/.test(f)).sort();
  mkdirSync(folder, { recursive: true });
  await build({
    entryPoints: tests.map((f) => join(here, 'test', f)),
    bundle: true,
    platform: 'node',
    format: 'esm',
    outdir: folder,
    outExtension: { '.js': '.mjs' },
    jsx: 'automatic',
    loader: { '.png': 'dataurl' },
    define: { 'process.env.NODE_ENV': '"development"' },
    // React's packages are CommonJS and ask for node's modules by name.
    banner: { js: "import { createRequire as __req } from 'node:module'; const require = __req(import.meta.url);" },
    logLevel: 'warning',
  });
  const files = tests.map((f) => join(folder, f.replace(/\.jsx?$/, '.mjs')));
  const run = spawnSync(process.execPath, ['--test', '--test-force-exit', '--test-reporter=spec', ...files], {
    stdio: 'inherit',
    env: { ...process.env, DROVIK_PAGE_SOURCE: join(here, 'test') },
  });
  if (temporary) rmSync(folder, { recursive: true, force: true });
  process.exit(run.status ?? 1);
}

const at = (flag) => {
  const i = args.indexOf(flag);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : null;
};
if (args.includes('--tests')) {
  const folder = at('--tests');
  await buildTests(folder ?? mkdtempSync(join(tmpdir(), 'drovik-page-tests-')), !folder);
} else if (at('--out')) {
  const settings = {};
  args.forEach((a, i) => {
    if (a !== '--setting' || i + 1 >= args.length) return;
    const eq = args[i + 1].indexOf('=');
    const name = args[i + 1].slice(0, eq);
    if (eq < 0 || !settingNames.includes(name)) fail(`unknown setting "${args[i + 1]}"`);
    settings[name] = args[i + 1].slice(eq + 1);
  });
  await buildPage(at('--out'), settings);
} else {
  fail('usage: node build.mjs --out <page.html> [--setting name=value ...] | --tests [<folder>]');
}
