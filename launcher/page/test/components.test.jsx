// The views and shared pieces through React's test renderer, with node's fake timers for the
// "Copied" flashes.
import assert from 'node:assert/strict';
import { afterEach, beforeEach, describe, it } from 'node:test';
import React from 'react';
import TestRenderer from 'react-test-renderer';
import { App } from '../src/app.jsx';
import { bridge } from '../src/bridge.js';
import { Avatar, CopyButton, ErrorCard } from '../src/pieces.jsx';
import { SignInView } from '../src/views.jsx';

const { act } = TestRenderer;
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

let sent = [];
let copied = [];
beforeEach(() => {
  sent = [];
  copied = [];
  bridge.post = (text) => sent.push(JSON.parse(text));
  bridge.pending.clear();
  globalThis.navigator = { clipboard: { writeText: async (text) => copied.push(text) } };
});
afterEach(() => {
  bridge.post = () => {};
});

function render(element) {
  let root;
  act(() => {
    root = TestRenderer.create(element);
  });
  return root;
}
const texts = (root) => {
  const out = [];
  const walk = (node) => {
    if (typeof node === 'string') out.push(node);
    else if (node && node.children) node.children.forEach(walk);
    else if (Array.isArray(node)) node.forEach(walk);
  };
  walk(root.toJSON());
  return out.join('|');
};
const buttons = (root) => root.root.findAllByType('button');
const button = (root, label) => {
  const found = buttons(root).filter((b) => b.props['aria-label'] === label || flat(b) === label);
  assert.equal(found.length, 1, `one button "${label}" in ${texts(root)}`);
  return found[0];
};
function flat(instance) {
  return instance.children.map((c) => (typeof c === 'string' ? c : flat(c))).join('');
}
const methods = () => sent.map((m) => m.method);

describe('sign-in view', () => {
  const view = (auth, platform = 'linux') => render(<SignInView auth={{ configured: true, status: 'signedOut', message: '', error: null, ...auth }} app={{ platform }} />);

  it('signed out: the button sends signIn, the Linux lock line', () => {
    const root = view({});
    const t = texts(root);
    assert.match(t, /Sign in to Drovik/);
    assert.match(t, /Your sign-in is kept in a file that only your user can read\./);
    const signIn = button(root, 'Sign in with Halvenor');
    assert.equal(signIn.props.disabled, false);
    act(() => signIn.props.onClick());
    assert.deepEqual(methods(), ['signIn']);
    assert.match(texts(view({}, 'windows')), /Your sign-in is stored encrypted for your Windows user only\./);
  });

  it('waiting: its texts and Cancel', () => {
    const root = view({ status: 'waiting', message: 'Finish signing in in the Halvenor window.' });
    const t = texts(root);
    assert.match(t, /Finish in the Halvenor window/);
    assert.match(t, /Sign in with the account you play Zuriredev with\. This page continues by itself\./);
    assert.match(t, /Waiting for Halvenor…/);
    assert.equal(buttons(root).length, 1);
    act(() => button(root, 'Cancel').props.onClick());
    assert.deepEqual(methods(), ['cancelSignIn']);
  });

  it('working, with and without a message', () => {
    for (const [message, shown] of [['Checking your Zuriredev account…', 'Checking your Zuriredev account…'], ['', 'Signing you in…']]) {
      const root = view({ status: 'working', message });
      const only = buttons(root);
      assert.equal(only.length, 1);
      assert.equal(only[0].props.disabled, true);
      assert.equal(flat(only[0]), shown);
      assert.equal(root.root.findAll((n) => n.props.className === 'notice').length, 0);
    }
  });

  it('not configured: disabled, and the error card offers no retry', () => {
    const root = view({ configured: false, error: { code: 'not_configured', message: '' } });
    assert.equal(button(root, 'Sign in with Halvenor').props.disabled, true);
    assert.match(texts(root), /Sign-in is switched off/);
    assert.deepEqual(buttons(root).map(flat), ['Sign in with Halvenor', 'Copy details']);
  });

  it('the expired message in orange, the error card with its retry and action', () => {
    const root = view({ message: 'Your sign-in has expired. Please sign in again.', error: { code: 'play_no_account', message: 'x' } });
    const notice = root.root.find((n) => n.props.className === 'notice');
    assert.equal(flat(notice), 'Your sign-in has expired. Please sign in again.');
    assert.deepEqual(buttons(root).map(flat), ['Sign in with Halvenor', 'Try again', 'Open play.halvenor.example', 'Copy details']);
    act(() => button(root, 'Try again').props.onClick());
    act(() => button(root, 'Open play.halvenor.example').props.onClick());
    assert.deepEqual(sent.map((m) => [m.method, m.params]), [
      ['signIn', {}],
      ['openUrl', { url: 'https://play.halvenor.example/' }],
    ]);
  });
});

describe('copy flashes', () => {
  it('"Copy details" shows "Copied" for 1800 ms', (t) => {
    t.mock.timers.enable({ apis: ['setTimeout'] });
    const root = render(<ErrorCard error={{ code: '', message: '' }} />);
    act(() => button(root, 'Copy details').props.onClick());
    assert.deepEqual(copied, ['Drovik Launcher error [unknown]: An unexpected error occurred.']);
    assert.ok(buttons(root).some((b) => flat(b) === 'Copied'));
    act(() => t.mock.timers.tick(1799));
    assert.ok(buttons(root).some((b) => flat(b) === 'Copied'));
    act(() => t.mock.timers.tick(1));
    assert.ok(buttons(root).some((b) => flat(b) === 'Copy details'));
  });

  it('CopyButton shows "Copied" for 1600 ms, a failing clipboard is ignored', (t) => {
    t.mock.timers.enable({ apis: ['setTimeout'] });
    globalThis.navigator = { clipboard: { writeText: () => Promise.reject(new Error('denied')) } };
    const root = render(<CopyButton text="/home/you/game" label="Copy path" />);
    act(() => buttons(root)[0].props.onClick());
    assert.equal(flat(buttons(root)[0]), 'Copied');
    act(() => t.mock.timers.tick(1599));
    assert.equal(flat(buttons(root)[0]), 'Copied');
    act(() => t.mock.timers.tick(1));
    assert.equal(flat(buttons(root)[0]), 'Copy path');
  });
});

describe('avatar', () => {
  it('a data picture or the name\'s letters', () => {
    const picture = render(<Avatar name="ann" avatar="data:image/png;base64,AAAA" size={44} />).toJSON();
    assert.equal(picture.type, 'img');
    assert.equal(picture.props.style.borderRadius, 8);
    const letters = render(<Avatar name="ann" avatar="" size={44} />).toJSON();
    assert.equal(letters.children.join(''), 'AN');
    assert.equal(letters.props.style.fontSize, 17);
    // Only the launcher's own data pictures are shown.
    for (const address of ['https://x.example/a.png', 'javascript:alert(1)', 'data:text/html,<b>x</b>']) {
      assert.equal(render(<Avatar name="bo" avatar={address} size={30} />).toJSON().type, 'span');
    }
  });
});

describe('application', () => {
  it('follows the pushed phase, boot without a state', () => {
    bridge.snapshot = null;
    const root = render(<App />);
    assert.ok(root.root.findAll((n) => n.props.className === 'center boot').length === 1);
    const push = (state) => act(() => bridge.handle({ event: 'state', state }));
    push({ phase: 'setup', setup: { steps: [{ id: 'a', label: 'Step A', status: 'done' }, { id: 'b', label: 'Step B', status: 'active' }], error: null } });
    assert.match(texts(root), /Setting up Drovik\|This only happens once and takes a few seconds\./);
    assert.equal(root.root.find((n) => n.props.role === 'progressbar').props['aria-valuenow'], 50);
    push({ phase: 'setup', setup: { steps: [], error: { code: 'disk', message: 'Cannot create /x: denied' } } });
    assert.match(texts(root), /Fix what is below and try again\./);
    act(() => button(root, 'Retry setup').props.onClick());
    push({ phase: 'nonsense', auth: { configured: true, status: 'signedOut' } });
    assert.match(texts(root), /Sign in to Drovik/);
    act(() => button(root, 'Minimize').props.onClick());
    act(() => button(root, 'Close').props.onClick());
    assert.deepEqual(methods(), ['retrySetup', 'minimize', 'close']);
    // A press on the bar drags; a press on its buttons or with another button does not.
    const bar = root.root.find((n) => n.type === 'header');
    const el = { closest: () => null };
    globalThis.Element = function Element() {};
    Object.setPrototypeOf(el, globalThis.Element.prototype);
    act(() => bar.props.onMouseDown({ button: 0, target: el }));
    act(() => bar.props.onMouseDown({ button: 2, target: el }));
    act(() => bar.props.onMouseDown({ button: 0, target: Object.setPrototypeOf({ closest: () => ({}) }, globalThis.Element.prototype) }));
    assert.deepEqual(methods(), ['retrySetup', 'minimize', 'close', 'startDrag']);
  });
});
