// The home area: the sidebar with the account menu, the home page (the no-profile notice or the
// instance view with its Overview, Mods and Logs tabs) and the settings page.
import React from 'react';
import { bridge } from './bridge.js';
import { formatAccountId, formatBytes } from './format.js';
import { Icon, Logo } from './icons.jsx';
import { ModsTab } from './mods.jsx';
import { Avatar, CopyButton, ErrorCard, copyText } from './pieces.jsx';
import { settings } from './settings.js';

const { useEffect, useRef, useState } = React;

const fragment = () => (globalThis.location && typeof globalThis.location.hash === 'string' ? globalThis.location.hash : '');
export const initialPage = () => (fragment() === '#settings' ? 'settings' : 'home');
export const initialTab = () => (fragment() === '#logs' ? 'logs' : fragment() === '#mods' ? 'mods' : 'overview');

// "working", "running", "missing" or "ready".
export function gameStatus(game) {
  const status = game && game.status;
  return status === 'working' || status === 'running' || status === 'missing' ? status : 'ready';
}

function SideButton({ label, icon, active, onClick, dot }) {
  return (
    <div className="side-item">
      <button type="button" className={`side-btn${active ? ' active' : ''}`} aria-label={label} aria-current={active ? 'page' : undefined} onClick={onClick}>
        <Icon name={icon} size={20} />
        {dot ? <span className="running-dot" role="img" aria-label={dot} title={dot} /> : null}
      </button>
      <span className="tooltip" role="tooltip">
        {label}
      </span>
    </div>
  );
}

export function AccountMenu({ account }) {
  const [open, setOpen] = useState(false);
  const [copied, setCopied] = useState(false);
  const box = useRef(null);
  const button = useRef(null);
  const firstItem = useRef(null);
  const timer = useRef(null);
  const opened = useRef(false);
  useEffect(() => () => clearTimeout(timer.current), []);
  useEffect(() => {
    if (!open) {
      opened.current = false;
      return undefined;
    }
    if (!opened.current && firstItem.current && typeof firstItem.current.focus === 'function') firstItem.current.focus();
    opened.current = true;
    const doc = globalThis.document;
    if (!doc) return undefined;
    const press = (event) => {
      if (box.current && typeof box.current.contains === 'function' && box.current.contains(event.target)) return;
      setOpen(false);
    };
    const key = (event) => {
      if (event.key !== 'Escape') return;
      setOpen(false);
      if (button.current && typeof button.current.focus === 'function') button.current.focus();
    };
    doc.addEventListener('mousedown', press);
    doc.addEventListener('keydown', key);
    return () => {
      doc.removeEventListener('mousedown', press);
      doc.removeEventListener('keydown', key);
    };
  }, [open]);
  const id = formatAccountId(account.uuid || '');
  return (
    <div className="side-item account-menu" ref={box}>
      <button
        type="button"
        ref={button}
        className={`avatar-btn${open ? ' open' : ''}`}
        aria-label={account.name || 'Account'}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
      >
        <Avatar name={account.name} avatar={account.avatar} size={36} />
      </button>
      {open ? null : (
        <span className="tooltip" role="tooltip">
          {account.name}
        </span>
      )}
      {open ? (
        <div className="popover" role="menu">
          <div className="popover-head">
            <Avatar name={account.name} avatar={account.avatar} size={40} />
            <div>
              <div className="strong">{account.name}</div>
              <div className="muted small-text">Zuriredev: Java Edition</div>
            </div>
          </div>
          <button
            type="button"
            role="menuitem"
            ref={firstItem}
            className="menu-item"
            onClick={() => {
              copyText(id);
              setCopied(true);
              clearTimeout(timer.current);
              timer.current = setTimeout(() => setCopied(false), 1600);
            }}
          >
            <Icon name={copied ? 'check' : 'copy'} size={16} />
            {copied ? 'Copied' : 'Copy account ID'}
          </button>
          <button
            type="button"
            role="menuitem"
            className="menu-item danger"
            onClick={() => {
              setOpen(false);
              bridge.send('signOut');
            }}
          >
            <Icon name="signOut" size={16} />
            Sign out
          </button>
        </div>
      ) : null}
    </div>
  );
}

export function Sidebar({ state, page, setPage }) {
  const account = state.account;
  const running = gameStatus(state.game) === 'running';
  return (
    <nav className="sidebar" aria-label="Launcher">
      <div className="side-group">
        <SideButton label="Home" icon="home" active={page === 'home'} onClick={() => setPage('home')} dot={running ? 'Drovik is running' : null} />
        <SideButton label="Settings" icon="gear" active={page === 'settings'} onClick={() => setPage('settings')} />
      </div>
      <div className="side-group">{account && account.hasProfile === true ? <AccountMenu account={account} /> : null}</div>
    </nav>
  );
}

function NoProfile() {
  return (
    <div className="center">
      <div className="card notice-card">
        <span className="notice-icon">
          <Icon name="shield" size={28} />
        </span>
        <h1 className="page-title">Choose your player name</h1>
        <p className="muted">
          This Halvenor account has no Zuriredev profile yet. Pick a player name on {settings.gameDomain}, then check again.
        </p>
        <div className="row-buttons">
          <button type="button" className="btn primary" onClick={() => bridge.send('openUrl', { url: settings.nameSite })}>
            <Icon name="external" size={16} />
            Choose a name
          </button>
          <button type="button" className="btn" onClick={() => bridge.send('recheck')}>
            Check again
          </button>
        </div>
      </div>
    </div>
  );
}

function statusLine(game) {
  switch (gameStatus(game)) {
    case 'running':
      return ['running', 'Running'];
    case 'working':
      return ['working', game.label || 'Working…'];
    case 'missing':
      return ['missing', 'Not installed'];
    default:
      return ['ready', 'Ready to play'];
  }
}

export function PlayButton({ game }) {
  const status = gameStatus(game);
  const faces = {
    working: [<Icon key="i" name="spinner" />, 'Working'],
    missing: [<Icon key="i" name="download" />, 'Install & play'],
    running: [<Icon key="i" name="play" />, 'Running'],
    ready: [<Icon key="i" name="play" />, 'Play'],
  };
  return (
    <button type="button" className="btn primary large play" disabled={status === 'working' || status === 'running'} onClick={() => bridge.send('launch')}>
      {faces[status][0]}
      {faces[status][1]}
    </button>
  );
}

// The amount line of the install card, or null for none.
export function progressAmount(game) {
  const done = Number(game.done) || 0;
  const total = Number(game.total) || 0;
  if (total <= 0) return null;
  // A closing report of 1 of 1 has no amount worth showing.
  if (done === 1 && total === 1) return null;
  if (game.phase === 'extract' || game.label === "Unpacking Drovik's data tables") return `${done} of ${total} files`;
  return `${formatBytes(done)} of ${formatBytes(total)}`;
}

export function progressPercent(game) {
  const total = Number(game.total) || 0;
  if (total <= 0) return null;
  return Math.min(100, Math.round((100 * (Number(game.done) || 0)) / total));
}

function InstallCard({ game }) {
  const percent = progressPercent(game);
  const amount = progressAmount(game);
  return (
    <div className="card install-card">
      <div className="install-head">
        <Icon name="spinner" />
        <span className="strong">{game.label || 'Working…'}</span>
        {percent !== null ? <span className="install-percent">{`${percent}%`}</span> : null}
      </div>
      <div className="progress">
        {percent !== null ? <div className="progress-fill" style={{ width: `${percent}%` }} /> : <div className="progress-slide" />}
      </div>
      <div className="install-foot">
        {amount !== null ? <span className="muted">{amount}</span> : <span />}
        <button type="button" className="btn small" onClick={() => bridge.send('cancelLaunch')}>
          Cancel
        </button>
      </div>
    </div>
  );
}

function GameFilesCard({ state }) {
  const status = gameStatus(state.game);
  const gameDir = (state.app && state.app.gameDir) || '';
  const [dot, text] = status === 'missing' ? ['orange', 'Not downloaded yet'] : status === 'working' ? ['green', 'Being prepared'] : ['green', 'Installed'];
  return (
    <div className="card">
      <h3>Game files</h3>
      <dl className="facts">
        <dt>Status</dt>
        <dd>
          <span className={`dot ${dot}`} />
          {text}
        </dd>
        <dt>Zuriredev version</dt>
        <dd>{state.game && state.game.version}</dd>
        <dt className="wide">Location</dt>
        <dd className="wide path" title={gameDir}>
          {gameDir}
        </dd>
      </dl>
      {status === 'missing' ? (
        <p className="muted note">
          The first launch downloads the game’s files from Didoro (about 400 MB, once) and checks every file against its published hash.
        </p>
      ) : null}
      <div className="row-buttons">
        <button type="button" className="btn small" onClick={() => bridge.send('openFolder', { which: 'game' })}>
          <Icon name="folder" size={14} />
          Open folder
        </button>
        <CopyButton text={gameDir} label="Copy path" />
      </div>
    </div>
  );
}

function Overview({ state }) {
  const game = state.game || {};
  const account = state.account;
  return (
    <div className="overview">
      <div className="column-main">
        {gameStatus(game) === 'working' ? <InstallCard game={game} /> : null}
        <ErrorCard error={game.error} onRetry={() => bridge.send('launch')} />
        <GameFilesCard state={state} />
        <div className="card">
          <h3>About Drovik</h3>
          <p className="muted">
            Drovik is a client for Zuriredev written from scratch. It plays with the game’s own assets, which the launcher downloads from Didoro
            for your account, and contains nothing of the game itself.
          </p>
        </div>
      </div>
      {account ? (
        <div className="column-side">
          <div className="card account-card">
            <h3>Account</h3>
            <div className="account-row">
              <Avatar name={account.name} avatar={account.avatar} size={56} />
              <span className="strong">{account.name}</span>
            </div>
            <div className="field-label">Account ID</div>
            <div className="path account-id">{formatAccountId(account.uuid || '')}</div>
            <CopyButton text={formatAccountId(account.uuid || '')} label="Copy ID" />
          </div>
        </div>
      ) : null}
    </div>
  );
}

export function LogsTab() {
  const [text, setText] = useState('');
  const [read, setRead] = useState(false);
  const [failed, setFailed] = useState(false);
  const view = useRef(null);
  useEffect(() => {
    let live = true;
    const load = () =>
      bridge.request('getLog').then(
        (result) => {
          if (!live) return;
          setText(result && typeof result.text === 'string' ? result.text : '');
          setFailed(false);
          setRead(true);
        },
        () => {
          if (!live) return;
          setFailed(true);
          setRead(true);
        },
      );
    load();
    const timer = setInterval(load, 4000);
    LogsTab.reload = load;
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, []);
  useEffect(() => {
    if (view.current) view.current.scrollTop = view.current.scrollHeight;
  }, [text, failed]);
  const shown = failed ? 'The log could not be read.' : text || (read ? 'The log is empty.' : 'Loading…');
  return (
    <div className="card logs">
      <div className="card-head">
        <h3>Client log</h3>
        <div className="row-buttons">
          <button type="button" className="btn small" onClick={() => LogsTab.reload && LogsTab.reload()}>
            <Icon name="refresh" size={14} />
            Refresh
          </button>
          <CopyButton text={text} label="Copy" />
          <button type="button" className="btn small" onClick={() => bridge.send('openFolder', { which: 'logs' })}>
            <Icon name="folder" size={14} />
            Open folder
          </button>
        </div>
      </div>
      <pre className={`log${failed || !text ? ' log-note' : ''}`} ref={view} tabIndex={0} aria-label="Client log">
        {shown}
      </pre>
    </div>
  );
}

const TABS = [
  ['overview', 'Overview', null],
  ['mods', 'Mods', 'package'],
  ['logs', 'Logs', 'terminal'],
];

function Instance({ state, tab, setTab }) {
  const game = state.game || {};
  const [tone, text] = statusLine(game);
  return (
    <div className="page">
      <div className="card header-card">
        <div className="logo-tile">
          <Logo size={72} />
        </div>
        <div className="header-text">
          <h1 className="page-title">Drovik</h1>
          <div className="header-line">
            <Icon name="chip" size={16} />
            <span>{`Zuriredev Java Edition ${game.version || ''}`}</span>
            <span className="sep">·</span>
            <span className={`status ${tone}`}>
              <span className={`dot ${tone}`} />
              {text}
            </span>
          </div>
        </div>
        <div className="header-actions">
          <PlayButton game={game} />
          <button
            type="button"
            className="btn large icon-only"
            aria-label="Open the game files folder"
            title="Open the game files folder"
            onClick={() => bridge.send('openFolder', { which: 'game' })}
          >
            <Icon name="folder" size={20} />
          </button>
        </div>
      </div>
      <div className="tabs" role="tablist">
        {TABS.map(([id, label, icon]) => (
          <button key={id} type="button" role="tab" aria-selected={tab === id} className={`tab${tab === id ? ' active' : ''}`} onClick={() => setTab(id)}>
            {icon ? <Icon name={icon} size={16} /> : null}
            {label}
          </button>
        ))}
      </div>
      {tab === 'overview' ? <Overview state={state} /> : tab === 'mods' ? <ModsTab state={state} /> : <LogsTab />}
    </div>
  );
}

function HomePage({ state, tab, setTab }) {
  const account = state.account;
  if (!account) return null;
  if (account.hasProfile === false) return <NoProfile />;
  return <Instance state={state} tab={tab} setTab={setTab} />;
}

function Switch({ label, checked, onChange }) {
  return (
    <button type="button" role="switch" aria-checked={checked} aria-label={label} className={`switch${checked ? ' on' : ''}`} onClick={() => onChange(!checked)}>
      <span className="switch-knob" />
    </button>
  );
}

function SettingRow({ title, description, children, mono }) {
  return (
    <div className="setting-row">
      <div>
        <div className="strong">{title}</div>
        <div className={mono ? 'muted path' : 'muted'}>{description}</div>
      </div>
      <div className="setting-control">{children}</div>
    </div>
  );
}

export function SettingsPage({ state }) {
  const app = state.app || {};
  const account = state.account;
  const keepOpen = !(state.settings && state.settings.keepOpen === false);
  const title = 'Keep the launcher open while Drovik runs';
  return (
    <div className="page settings">
      <h1 className="page-title">Settings</h1>
      <div className="card">
        <h3>General</h3>
        <SettingRow title={title} description="Otherwise the launcher minimises when the game starts and comes back when you close it.">
          <Switch label={title} checked={keepOpen} onChange={(value) => bridge.send('setSetting', { key: 'keepOpen', value })} />
        </SettingRow>
      </div>
      <div className="card">
        <h3>Files</h3>
        <SettingRow title="Game files" description={app.gameDir || ''} mono>
          <button type="button" className="btn small" onClick={() => bridge.send('openFolder', { which: 'game' })}>
            Open
          </button>
        </SettingRow>
        <SettingRow title="Client logs" description="What the game did: latest.log while it runs, then a file named by the time it started.">
          <button type="button" className="btn small" onClick={() => bridge.send('openFolder', { which: 'logs' })}>
            Open
          </button>
        </SettingRow>
      </div>
      {account && account.hasProfile === true ? (
        <div className="card">
          <h3>Account</h3>
          <div className="setting-row">
            <div className="account-row">
              <Avatar name={account.name} avatar={account.avatar} size={40} />
              <div>
                <div className="strong">{account.name}</div>
                <div className="muted">Signed in with Halvenor</div>
              </div>
            </div>
            <button type="button" className="btn small danger" onClick={() => bridge.send('signOut')}>
              <Icon name="signOut" size={14} />
              Sign out
            </button>
          </div>
        </div>
      ) : null}
      <div className="card">
        <h3>About</h3>
        <SettingRow title="Drovik Launcher" description={`Version ${app.version || ''}${app.mock === true ? ' · demo mode' : ''}`}>
          <span className="muted">{`Zuriredev ${app.gameVersion || ''}`}</span>
        </SettingRow>
      </div>
    </div>
  );
}

export function HomeArea({ state, page, setPage }) {
  const [tab, setTab] = useState(initialTab);
  return (
    <div className="home-area">
      <Sidebar state={state} page={page} setPage={setPage} />
      <div className="content">{page === 'settings' ? <SettingsPage state={state} /> : <HomePage state={state} tab={tab} setTab={setTab} />}</div>
    </div>
  );
}
