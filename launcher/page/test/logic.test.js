// The page's logic as plain modules: the bridge client, the formatting helpers, the error table,
// the set-up percentage and the view selection.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { makeBridge } from '../src/bridge.js';
import { errorDetails, errorInfo } from '../src/errors.js';
import { formatAccountId, formatBytes, formatCount } from '../src/format.js';
import { viewFor } from '../src/app.jsx';
import { setupPercent } from '../src/views.jsx';

function fakeHost() {
  const host = { sent: [], handlers: [] };
  host.postMessage = (text) => host.sent.push(text);
  host.addEventListener = (type, fn) => {
    assert.equal(type, 'message');
    host.handlers.push(fn);
  };
  host.deliver = (data) => host.handlers.forEach((fn) => fn({ data }));
  return host;
}

const settle = () => new Promise((resolve) => setImmediate(resolve));

describe('bridge client', () => {
  it('sends nothing without a host', () => {
    const b = makeBridge();
    assert.equal(b.start(undefined), false);
    assert.equal(b.start({}), false);
    b.request('signIn');
    assert.equal(b.snapshot, null);
    assert.equal(b.nextId, 2);
  });

  it('starts with uiReady as id 1 and counts ids up by one', () => {
    const b = makeBridge();
    const host = fakeHost();
    assert.equal(b.start(host), true);
    assert.deepEqual(host.sent, ['{"id":1,"method":"uiReady","params":{}}']);
    b.request('signIn');
    b.request('openUrl', { url: 'https://x.example/' });
    b.send('minimize');
    assert.deepEqual(
      host.sent.slice(1).map((t) => JSON.parse(t)),
      [
        { id: 2, method: 'signIn', params: {} },
        { id: 3, method: 'openUrl', params: { url: 'https://x.example/' } },
        { id: 4, method: 'minimize', params: {} },
      ],
    );
    assert.equal(b.pending.size, 4);
  });

  it('settles replies by id and drops the rest', async () => {
    const b = makeBridge();
    const host = fakeHost();
    b.start(host);
    const outcomes = [];
    const track = (p) => p.then((v) => outcomes.push(['ok', v]), (e) => outcomes.push(['error', e.message, e.code]));
    track(b.request('a'));
    track(b.request('b'));
    track(b.request('c'));
    track(b.request('d'));
    host.deliver('{"id":2,"ok":true,"result":{"n":1}}'); // a text
    host.deliver({ id: 3, ok: false }); // a parsed object, no error
    host.deliver({ id: 4, ok: false, error: { code: 'busy', message: 'Something else is in progress.' } });
    host.deliver({ id: 5, ok: false, error: { message: '' } });
    host.deliver('{"id":99,"ok":true}'); // unknown id
    host.deliver('{"id":2,"ok":true,"result":2}'); // already settled
    host.deliver('not json {');
    host.deliver('"a string"');
    host.deliver({ id: '2', ok: true });
    host.deliver(null);
    await settle();
    assert.deepEqual(outcomes, [
      ['ok', { n: 1 }],
      ['error', 'The launcher could not do that.', ''],
      ['error', 'Something else is in progress.', 'busy'],
      ['error', 'The launcher could not do that.', ''],
    ]);
    assert.deepEqual([...b.pending.keys()], [1]);
  });

  it('replaces the snapshot on a state event and notifies', () => {
    const b = makeBridge();
    const host = fakeHost();
    b.start(host);
    let calls = 0;
    const stop = b.subscribe(() => (calls += 1));
    host.deliver({ event: 'state', state: { phase: 'setup', a: 1 } });
    assert.deepEqual(b.getSnapshot(), { phase: 'setup', a: 1 });
    host.deliver('{"event":"state","state":{"phase":"home"}}');
    assert.deepEqual(b.snapshot, { phase: 'home' });
    host.deliver({ event: 'state' }); // no state: nothing
    assert.equal(calls, 2);
    stop();
    host.deliver({ event: 'state', state: { phase: 'boot' } });
    assert.equal(calls, 2);
    assert.deepEqual(b.snapshot, { phase: 'boot' });
  });
});

describe('formatting', () => {
  it('formatBytes', () => {
    const cases = [
      [0, '1 KB'],
      [100, '1 KB'],
      [1536, '2 KB'],
      [1048575, '1024 KB'],
      [1048576, '1.0 MB'],
      [104333312, '99.5 MB'],
      [104857599, '100.0 MB'],
      [104857600, '100 MB'],
      [1073741823, '1024 MB'],
      [1073741824, '1.00 GB'],
      [5368709120, '5.00 GB'],
    ];
    for (const [n, text] of cases) assert.equal(formatBytes(n), text, `${n}`);
  });

  it('formatCount', () => {
    const cases = [
      [0, '0'],
      [999, '999'],
      [1000, '1K'],
      [1500, '1.5K'],
      [2000, '2K'],
      [9999, '10K'],
      [15000, '15K'],
      [999999, '1000K'],
      [1000000, '1M'],
      [2500000, '2.5M'],
      [10000000, '10M'],
    ];
    for (const [n, text] of cases) assert.equal(formatCount(n), text, `${n}`);
  });

  it('formatAccountId', () => {
    const id32 = '5d8a2f3c9b1e4a7d8c6f0e2b1a3d4c5e';
    assert.equal(formatAccountId(id32), '5d8a2f3c-9b1e-4a7d-8c6f-0e2b1a3d4c5e');
    assert.equal(formatAccountId(id32.slice(1)), id32.slice(1));
    assert.equal(formatAccountId(`${id32}f`), `${id32}f`);
  });
});

describe('errorInfo', () => {
  const table = {
    play_no_account: ['This account has no Halvenor Play profile yet', true, 'Open play.halvenor.example'],
    play_child: ['A parent needs to approve this account', true, 'Halvenor family settings'],
    play_adult: ['Adult verification needed', true, 'Verify on play.halvenor.example'],
    play_region: ['Halvenor Play is not available in this region', true, null],
    play_denied: ['Halvenor Play refused this account', false, null],
    network: ['Could not connect', false, null],
    declined: ['The sign-in was declined', true, null],
    window: ['The sign-in window could not open', false, null],
    invalid_grant: ['Your sign-in expired', true, null],
    app_not_approved: ['Didoro has not approved this sign-in yet', false, 'About approval'],
    not_configured: ['Sign-in is switched off', false, null],
    no_services: ['The online services are not set up', false, null],
    service: ['Halvenor or Didoro had a problem', false, null],
    bad_response: ['An answer was not understood', false, null],
    corrupt: ['A download did not match its checksum', false, null],
    disk: ['Could not write to disk', false, null],
    spawn: ['Drovik could not start', false, null],
    busy: ['Something went wrong', false, null],
    '': ['Something went wrong', false, null],
    toString: ['Something went wrong', false, null],
  };
  for (const [code, [title, fixed, label]] of Object.entries(table)) {
    it(code || '(empty code)', () => {
      const own = errorInfo(code, 'Own words.');
      const empty = errorInfo(code, '');
      assert.equal(own.title, title);
      assert.ok(empty.description.length > 10);
      // Fixed texts ignore the message; the others show it and stand in only for an empty one.
      assert.equal(own.description, fixed ? empty.description : 'Own words.');
      assert.equal(own.action ? own.action.label : null, label);
      if (own.action) assert.match(own.action.url, /^https:\/\/[a-z.]+\.example\//);
    });
  }

  it('play_no_account names the domain in its text', () => {
    assert.equal(
      errorInfo('play_no_account', 'x').description,
      'Zuriredev signs in through Halvenor Play. Creating a gamer profile is free and takes a minute on play.halvenor.example. Then come back and try again.',
    );
    assert.equal(errorInfo('other', '').description, 'An unexpected error occurred.');
  });

  it('Copy details', () => {
    assert.equal(errorDetails({ code: 'disk', message: 'Cannot write x.' }), 'Drovik Launcher error [disk]: Cannot write x.');
    assert.equal(errorDetails({ code: '', message: 'Odd.' }), 'Drovik Launcher error [unknown]: Odd.');
    assert.equal(
      errorDetails({ code: 'network', message: '' }),
      'Drovik Launcher error [network]: Halvenor or Didoro could not be reached. Check your internet connection or firewall and try again.',
    );
    assert.equal(errorDetails({ code: '', message: '' }), 'Drovik Launcher error [unknown]: An unexpected error occurred.');
  });
});

describe('views', () => {
  it('the set-up percentage', () => {
    const steps = (...statuses) => statuses.map((status, i) => ({ id: String(i), status }));
    assert.equal(setupPercent([]), 0);
    assert.equal(setupPercent(undefined), 0);
    assert.equal(setupPercent(steps('done', 'skipped', 'active', 'pending', 'error')), 40);
    assert.equal(setupPercent(steps('done', 'pending', 'pending')), 33);
    assert.equal(setupPercent(steps('done', 'done', 'pending')), 67);
    assert.equal(setupPercent(steps('done', 'skipped')), 100);
  });

  it('view selection', () => {
    assert.equal(viewFor(null), 'boot');
    assert.equal(viewFor({}), 'boot');
    assert.equal(viewFor({ phase: 'boot' }), 'boot');
    assert.equal(viewFor({ phase: 'setup' }), 'setup');
    assert.equal(viewFor({ phase: 'home' }), 'home');
    assert.equal(viewFor({ phase: 'signin' }), 'signin');
    assert.equal(viewFor({ phase: 'x' }), 'signin');
  });
});

describe('the sources', () => {
  it('put no text into the page as markup', async () => {
    const { readdirSync, readFileSync } = await import('node:fs');
    const dir = new URL('../src/', `file://${process.env.DROVIK_PAGE_SOURCE}/`);
    const files = readdirSync(dir).filter((f) => /\.(js|jsx)$/.test(f));
    assert.ok(files.length >= 8);
    for (const f of files) {
      const text = readFileSync(new URL(f, dir), 'utf8');
      for (const word of ['innerHTML', 'outerHTML', 'dangerouslySetInnerHTML', 'insertAdjacentHTML', 'document.write', 'eval(', 'new Function']) {
        assert.ok(!text.includes(word), `${f} uses ${word}`);
      }
    }
  });
});
