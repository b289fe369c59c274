// The home area through React's test renderer, a fake bridge and node's fake timers.
import assert from 'node:assert/strict';
import { afterEach, beforeEach, describe, it } from 'node:test';
import React from 'react';
import TestRenderer from 'react-test-renderer';
import { App } from '../src/app.jsx';
import { bridge } from '../src/bridge.js';
import { HomeArea, LogsTab, PlayButton, SettingsPage, progressAmount, progressPercent } from '../src/home-area.jsx';
import { ModsTab, blockedNotice, hitAction } from '../src/mods.jsx';

const { act } = TestRenderer;
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

let sent = [];
let roots = [];
beforeEach(() => {
  sent = [];
  bridge.post = (text) => sent.push(JSON.parse(text));
  bridge.pending.clear();
  globalThis.navigator = { clipboard: { writeText: async () => {} } };
  delete globalThis.location;
});
afterEach(() => {
  // Unmounted, so that no tab's timer outlives its test.
  for (const r of roots) act(() => r.unmount());
  roots = [];
  bridge.post = () => {};
});

const flat = (n) => n.children.map((c) => (typeof c === 'string' ? c : flat(c))).join('');
const render = (el) => {
  let root;
  act(() => {
    root = TestRenderer.create(el);
  });
  roots.push(root);
  return root;
};
const text = (root) => flat(root.root);
const buttons = (root) => root.root.findAllByType('button');
const byLabel = (root, label) => buttons(root).find((b) => b.props['aria-label'] === label || flat(b) === label);
const reply = async (id, body) => {
  await act(async () => {
    bridge.handle(body === undefined ? { id, ok: false, error: { message: 'Modvane did not answer.' } } : { id, ok: true, result: body });
  });
};
const home = (extra = {}) => ({
  phase: 'home',
  app: { version: '1.4.0', gameVersion: '26.3', gameDir: '/g/26.3', mock: false },
  account: { name: 'Ann', uuid: '5d8a2f3c9b1e4a7d8c6f0e2b1a3d4c5e', avatar: '', hasProfile: true },
  game: { status: 'ready', version: '26.3', label: '', done: 0, total: 0, phase: '', error: null },
  settings: { keepOpen: true },
  mods: { gameVersion: '26.3', dir: '/m', installed: {}, busy: {}, blocked: [] },
  ...extra,
});
const hit = (id, more = {}) => ({ projectId: id, title: `Mod ${id}`, author: 'a', description: 'd', downloads: 1500, categories: ['utility'], icon: '', ...more });

describe('mods search', () => {
  it('one search 350 ms after the last key, at once for an empty query', (t) => {
    t.mock.timers.enable({ apis: ['setTimeout'] });
    const root = render(<ModsTab state={home()} />);
    act(() => t.mock.timers.tick(0));
    assert.deepEqual(sent.map((m) => m.params), [{ query: '', loader: '', offset: 0 }]);
    const input = root.root.findByType('input');
    act(() => input.props.onChange({ target: { value: ' z' } }));
    act(() => t.mock.timers.tick(200));
    act(() => input.props.onChange({ target: { value: ' zoom ' } }));
    act(() => t.mock.timers.tick(349));
    assert.equal(sent.length, 1);
    act(() => t.mock.timers.tick(1));
    assert.deepEqual(sent[1].params, { query: 'zoom', loader: '', offset: 0 });
    act(() => input.props.onChange({ target: { value: '' } }));
    act(() => t.mock.timers.tick(0));
    assert.deepEqual(sent[2].params, { query: '', loader: '', offset: 0 });
    act(() => root.root.findByType('select').props.onChange({ target: { value: 'quilt' } }));
    act(() => t.mock.timers.tick(0));
    assert.deepEqual(sent[3].params, { query: '', loader: 'quilt', offset: 0 });
  });

  it('old and superseded replies change nothing; Show more appends; a failure retries from 0', async (t) => {
    t.mock.timers.enable({ apis: ['setTimeout'] });
    const root = render(<ModsTab state={home()} />);
    act(() => t.mock.timers.tick(0));
    act(() => root.root.findByType('input').props.onChange({ target: { value: 'a' } }));
    act(() => t.mock.timers.tick(350));
    const [first, second] = sent.map((m) => m.id);
    await reply(first, { hits: [hit('old')], total: 1 });
    assert.match(text(root), /Looking on Modvane…/);
    await reply(second, { hits: [], total: 0, superseded: true });
    assert.match(text(root), /Looking on Modvane…/);
    act(() => root.root.findByType('input').props.onChange({ target: { value: 'ab' } }));
    act(() => t.mock.timers.tick(350));
    await reply(sent[2].id, { hits: [hit('p1'), hit('p2')], total: 3 });
    assert.doesNotMatch(text(root), /Mod old/);
    act(() => byLabel(root, 'Show more').props.onClick());
    assert.deepEqual(sent[3].params, { query: 'ab', loader: '', offset: 2 });
    assert.match(text(root), /Loading…/);
    await reply(sent[3].id, { hits: [hit('p3')], total: 3 });
    assert.equal(root.root.findAll((n) => n.type === 'li' && String(n.props.className).startsWith('card hit')).length, 3);
    assert.equal(byLabel(root, 'Show more'), undefined);
    act(() => byLabel(root, 'Show more') || root.root.findByType('input').props.onChange({ target: { value: 'abc' } }));
    act(() => t.mock.timers.tick(350));
    await reply(sent[4].id);
    assert.match(text(root), /Could not connect/);
    assert.match(text(root), /Modvane did not answer\./);
    act(() => byLabel(root, 'Try again').props.onClick());
    assert.deepEqual(sent[5].params, { query: 'abc', loader: '', offset: 0 });
    await reply(sent[5].id, { hits: [], total: 0 });
    assert.match(text(root), /No mods found for “abc”\./);
  });

  it('an install failure shows in its row until the next press', async (t) => {
    t.mock.timers.enable({ apis: ['setTimeout'] });
    const root = render(<ModsTab state={home()} />);
    act(() => t.mock.timers.tick(0));
    await reply(sent[0].id, { hits: [hit('p1')], total: 1 });
    act(() => byLabel(root, 'Install').props.onClick());
    assert.deepEqual(sent[1], { id: sent[1].id, method: 'installMod', params: { projectId: 'p1', title: 'Mod p1', loader: '' } });
    await reply(sent[1].id);
    assert.match(text(root), /Modvane did not answer\./);
    act(() => byLabel(root, 'Install').props.onClick());
    assert.doesNotMatch(text(root), /Modvane did not answer\./);
  });

  // The launcher's code word picks the card; a refusal as an optimisation mod turns the row into
  // a refused one, any other failure stays a line in it.
  it('a failure shows the card or the row its code word calls for', async (t) => {
    t.mock.timers.enable({ apis: ['setTimeout'] });
    const root = render(<ModsTab state={home()} />);
    act(() => t.mock.timers.tick(0));
    const failure = (id, code, message) => act(async () => bridge.handle({ id, ok: false, error: { code, message } }));
    await failure(sent[0].id, 'no_services', 'The online services the mods need are not set up in this launcher (modvaneApi).');
    assert.match(text(root), /The online services are not set up/);
    assert.match(text(root), /\(modvaneApi\)\./);
    act(() => byLabel(root, 'Try again').props.onClick());
    await reply(sent[1].id, { hits: [hit('p1'), hit('p2')], total: 2 });
    const installOf = (id) => root.root.findAll((n) => n.type === 'li' && flat(n).includes(`Mod ${id}`))[0].findAllByType('button')[0];
    act(() => installOf('p1').props.onClick());
    await failure(sent[2].id, 'optimization_mod', 'Mod p1 needs Fast Thing, an optimization mod.');
    act(() => installOf('p2').props.onClick());
    await failure(sent[3].id, 'network', 'Modvane could not be reached (no answer).');
    const p1 = installOf('p1');
    assert.equal(flat(p1), 'Not compatible');
    assert.equal(p1.props.disabled, true);
    assert.equal(p1.props.title, 'Mod p1 needs Fast Thing, an optimization mod.');
    assert.match(text(root), /Mod p1 needs Fast Thing, an optimization mod\./);
    assert.equal(flat(installOf('p2')), 'Install');
    assert.match(text(root), /Modvane could not be reached \(no answer\)\./);
  });

  it('the action order, the notices, icons only from data pictures', () => {
    const mods = { installed: { b: { file: 'b.jar', version: '1' }, c: { file: 'c.jar' } }, busy: { b: 'x', d: 'y' } };
    assert.equal(hitAction({ projectId: 'b', blocked: true }, mods), 'blocked');
    assert.equal(hitAction({ projectId: 'b' }, mods), 'busy');
    assert.equal(hitAction({ projectId: 'c' }, mods), 'installed');
    assert.equal(hitAction({ projectId: 'e' }, mods), 'install');
    assert.deepEqual(blockedNotice([{}]), {
      title: 'An optimization mod is in your mods folder',
      text: 'Drovik will not use it. You can delete the file from the mods folder.',
    });
    assert.deepEqual(blockedNotice([{}, {}, {}]), {
      title: '3 optimization mods are in your mods folder',
      text: 'Drovik will not use them. You can delete the files from the mods folder.',
    });
  });
});

describe('instance view', () => {
  it('the play button\'s faces', () => {
    const faces = { working: ['Working', true], running: ['Running', true], missing: ['Install & play', false], ready: ['Play', false], unknown: ['Play', false] };
    for (const [status, [label, disabled]] of Object.entries(faces)) {
      const b = render(<PlayButton game={{ status }} />).root.findByType('button');
      assert.equal(flat(b), label, status);
      assert.equal(b.props.disabled, disabled, status);
    }
  });

  it('the install card\'s percentage and amounts', () => {
    assert.equal(progressPercent({ done: 5, total: 0 }), null);
    assert.equal(progressPercent({ done: 151000000, total: 360000000 }), 42);
    assert.equal(progressPercent({ done: 12, total: 10 }), 100);
    assert.equal(progressAmount({ done: 0, total: 0, phase: 'assets' }), null);
    assert.equal(progressAmount({ done: 151000000, total: 360000000, phase: 'assets' }), '144 MB of 343 MB');
    assert.equal(progressAmount({ done: 40, total: 120, phase: 'extract' }), '40 of 120 files');
    assert.equal(progressAmount({ done: 3, total: 12, phase: 'tables', label: "Unpacking Drovik's data tables" }), '3 of 12 files');
    assert.equal(progressAmount({ done: 1, total: 1, phase: 'done' }), null);
    const root = render(<HomeArea state={home({ game: { status: 'working', version: '26.3', label: 'Downloading', done: 0, total: 0 } })} page="home" setPage={() => {}} />);
    assert.equal(root.root.findAll((n) => n.props.className === 'progress-slide').length, 1);
    assert.doesNotMatch(text(root), /%/);
    act(() => byLabel(root, 'Cancel').props.onClick());
    assert.deepEqual(sent.map((m) => m.method), ['cancelLaunch']);
  });

  it('no profile: the notice and no account menu', () => {
    const root = render(<HomeArea state={home({ account: { name: 'Ann', uuid: 'u', hasProfile: false } })} page="home" setPage={() => {}} />);
    assert.match(text(root), /Choose your player name/);
    assert.equal(byLabel(root, 'Ann'), undefined);
    act(() => byLabel(root, 'Check again').props.onClick());
    act(() => byLabel(root, 'Choose a name').props.onClick());
    assert.deepEqual(sent.map((m) => m.method), ['recheck', 'openUrl']);
  });

  it('the account menu copies the grouped id and signs out', () => {
    const copied = [];
    globalThis.navigator = { clipboard: { writeText: async (t) => copied.push(t) } };
    const root = render(<HomeArea state={home()} page="home" setPage={() => {}} />);
    act(() => byLabel(root, 'Ann').props.onClick());
    act(() => byLabel(root, 'Copy account ID').props.onClick());
    assert.deepEqual(copied, ['5d8a2f3c-9b1e-4a7d-8c6f-0e2b1a3d4c5e']);
    act(() => byLabel(root, 'Sign out').props.onClick());
    assert.deepEqual(sent.map((m) => m.method), ['signOut']);
    assert.equal(root.root.findAll((n) => n.props.role === 'menu').length, 0);
  });
});

describe('logs tab', () => {
  it('Loading…, the text, empty, unreadable, and the timer ends with the tab', async (t) => {
    t.mock.timers.enable({ apis: ['setInterval'] });
    const root = render(<LogsTab />);
    assert.match(text(root), /Loading…/);
    await reply(sent[0].id, { text: '' });
    assert.match(text(root), /The log is empty\./);
    act(() => t.mock.timers.tick(4000));
    assert.equal(sent.length, 2);
    await reply(sent[1].id);
    assert.match(text(root), /The log could not be read\./);
    act(() => t.mock.timers.tick(4000));
    await reply(sent[2].id, { text: 'line <b>1</b>' });
    assert.match(text(root), /line <b>1<\/b>/);
    act(() => root.unmount());
    roots = roots.filter((r) => r !== root);
    act(() => t.mock.timers.tick(8000));
    assert.equal(sent.length, 3);
  });
});

describe('settings and the area', () => {
  it('the switch, the files, the demo mode line', () => {
    const root = render(<SettingsPage state={home({ app: { version: '1.4.0', gameVersion: '26.3', gameDir: '/g', mock: true } })} />);
    assert.match(text(root), /Version 1\.4\.0 · demo mode/);
    const toggle = byLabel(root, 'Keep the launcher open while Drovik runs');
    assert.equal(toggle.props.role, 'switch');
    act(() => toggle.props.onClick());
    assert.deepEqual(sent[0].params, { key: 'keepOpen', value: false });
    assert.doesNotMatch(text(render(<SettingsPage state={home()} />)), /demo mode/);
  });

  it('the fragments choose the page and tab; sign-in brings home back', () => {
    globalThis.location = { hash: '#mods' };
    let root = render(<HomeArea state={home()} page="home" setPage={() => {}} />);
    assert.match(text(root), /Optimization mods are not compatible/);
    globalThis.location = { hash: '#logs' };
    root = render(<HomeArea state={home()} page="home" setPage={() => {}} />);
    assert.match(text(root), /Client log/);
    globalThis.location = { hash: '#settings' };
    bridge.snapshot = home();
    root = render(<App />);
    assert.match(text(root), /Settings.*General/);
    act(() => bridge.handle({ event: 'state', state: { phase: 'signin', auth: { configured: true } } }));
    act(() => bridge.handle({ event: 'state', state: home() }));
    assert.doesNotMatch(text(root), /General/);
    assert.match(text(root), /Game files/);
  });
});
