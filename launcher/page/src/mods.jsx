// The Mods tab: the notices about optimisation mods, the Modvane search with its loader choice,
// the hits with their install actions, and "Show more".
import React from 'react';
import { bridge } from './bridge.js';
import { formatCount } from './format.js';
import { Icon } from './icons.jsx';
import { ErrorCard, isPicture } from './pieces.jsx';

const { useEffect, useRef, useState } = React;

export const LOADERS = [
  ['', 'Any loader'],
  ['fabric', 'Fabric'],
  ['neoforge', 'NeoForge'],
  ['forge', 'Forge'],
  ['quilt', 'Quilt'],
];

const NOT_COMPATIBLE = 'Optimization mods are not compatible with Drovik and never will be.';

// The action of a hit, the first that applies: "blocked", "busy", "installed" or "install".
export function hitAction(hit, mods) {
  if (hit.blocked) return 'blocked';
  const id = hit.projectId;
  const busy = mods && mods.busy && Object.prototype.hasOwnProperty.call(mods.busy, id);
  if (busy) return 'busy';
  const installed = mods && mods.installed && Object.prototype.hasOwnProperty.call(mods.installed, id);
  return installed ? 'installed' : 'install';
}

export function blockedNotice(blocked) {
  const one = blocked.length === 1;
  return {
    title: one ? 'An optimization mod is in your mods folder' : `${blocked.length} optimization mods are in your mods folder`,
    text: `Drovik will not use ${one ? 'it' : 'them'}. You can delete ${one ? 'the file' : 'the files'} from the mods folder.`,
  };
}

function HitRow({ hit, mods, loader, failure, onInstall }) {
  const action = hitAction(hit, mods);
  const id = hit.projectId;
  const installed = mods && mods.installed ? mods.installed[id] : null;
  const busyText = mods && mods.busy ? mods.busy[id] : '';
  const reason = hit.blockedReason || NOT_COMPATIBLE;
  const categories = Array.isArray(hit.categories) ? hit.categories.slice(0, 4) : [];
  return (
    <li className={`card hit${hit.blocked ? ' blocked' : ''}`}>
      {isPicture(hit.icon) ? <img className="hit-icon" src={hit.icon} width={64} height={64} alt="" /> : <span className="hit-icon placeholder" />}
      <div className="hit-body">
        <div className="hit-title">
          <span className="strong">{hit.title}</span>
          {hit.author ? <span className="muted">{` by ${hit.author}`}</span> : null}
        </div>
        <p className="hit-description">{hit.description}</p>
        <div className="hit-meta">
          <span className="muted">{`${formatCount(Number(hit.downloads) || 0)} downloads`}</span>
          {categories.map((c) => (
            <span key={c} className="chip">
              {String(c).charAt(0).toUpperCase() + String(c).slice(1)}
            </span>
          ))}
        </div>
        {hit.blocked ? <p className="hit-error">{reason}</p> : null}
        {failure ? <p className="hit-error">{failure}</p> : null}
      </div>
      <div className="hit-action">
        {action === 'blocked' ? (
          <button type="button" className="btn small" disabled title={reason}>
            <Icon name="shield" size={14} />
            Not compatible
          </button>
        ) : action === 'busy' ? (
          <button type="button" className="btn small" disabled title={busyText}>
            <Icon name="spinner" size={14} />
            Installing
          </button>
        ) : action === 'installed' ? (
          <button type="button" className="btn small installed" disabled title={installed && installed.file}>
            <Icon name="check" size={14} />
            Installed
          </button>
        ) : (
          <button type="button" className="btn small primary" onClick={() => onInstall(hit, loader)}>
            <Icon name="download" size={14} />
            Install
          </button>
        )}
        {action === 'installed' && installed && installed.version ? <span className="muted hit-version">{installed.version}</span> : null}
      </div>
    </li>
  );
}

export function ModsTab({ state }) {
  const mods = state.mods || {};
  const blocked = Array.isArray(mods.blocked) ? mods.blocked : [];
  const [query, setQuery] = useState('');
  const [loader, setLoader] = useState('');
  const [hits, setHits] = useState([]);
  const [total, setTotal] = useState(0);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState(null);
  const [failures, setFailures] = useState({});
  // The hits the launcher refused to install as optimisation mods, with its sentence.
  const [refused, setRefused] = useState({});
  const sequence = useRef(0);
  const live = useRef(true);
  useEffect(
    () => () => {
      live.current = false;
    },
    [],
  );

  const search = (offset) => {
    sequence.current += 1;
    const mine = sequence.current;
    setLoading(true);
    setError(null);
    bridge.request('searchMods', { query: query.trim(), loader, offset }).then(
      (reply) => {
        if (!live.current || mine !== sequence.current || (reply && reply.superseded === true)) return;
        const found = reply && Array.isArray(reply.hits) ? reply.hits : [];
        setHits((shown) => (offset === 0 ? found : [...shown, ...found]));
        setTotal(reply && typeof reply.total === 'number' ? reply.total : 0);
        setLoading(false);
      },
      (failure) => {
        if (!live.current || mine !== sequence.current) return;
        setError({ code: failure.code || 'network', message: failure.message });
        setLoading(false);
      },
    );
  };
  const searchRef = useRef(search);
  searchRef.current = search;

  useEffect(() => {
    const timer = setTimeout(() => searchRef.current(0), query.trim() === '' ? 0 : 350);
    return () => clearTimeout(timer);
  }, [query, loader]);

  const install = (hit, chosen) => {
    setFailures((f) => {
      const next = { ...f };
      delete next[hit.projectId];
      return next;
    });
    bridge.request('installMod', { projectId: hit.projectId, title: hit.title, loader: chosen }).catch((failure) => {
      if (!live.current) return;
      if (failure.code === 'optimization_mod') setRefused((r) => ({ ...r, [hit.projectId]: failure.message }));
      else setFailures((f) => ({ ...f, [hit.projectId]: failure.message }));
    });
  };

  const trimmed = query.trim();
  const notice = blocked.length ? blockedNotice(blocked) : null;
  return (
    <div className="mods">
      <div className="card warning">
        <h3>Optimization mods are not compatible with Drovik, and never will be</h3>
        <p>
          Mods like <b>Sodium</b>, <b>Lithium</b>, <b>Iris</b> and <b>FerriteCore</b> replace parts of the game that Drovik has written itself: the
          renderer, the lighting and the chunk loading. They cannot work with it, so Drovik does not support them and the launcher does not install
          them. Mods that need one are left out too.
        </p>
      </div>
      {notice ? (
        <div className="card warning">
          <h3>{notice.title}</h3>
          <ul className="blocked-list">
            {blocked.map((b, i) => (
              <li key={`${b.file}-${i}`} title={b.reason}>
                <b>{b.name}</b> <span className="path">{b.file}</span>
              </li>
            ))}
          </ul>
          <p>{notice.text}</p>
        </div>
      ) : null}
      <div className="card search-card">
        <div className="search-row">
          <label className="search-field">
            <Icon name="search" size={16} />
            <input
              type="search"
              value={query}
              spellCheck={false}
              aria-label="Search mods"
              placeholder={`Search mods for Zuriredev ${mods.gameVersion || ''}`}
              onChange={(event) => setQuery(event.target.value)}
            />
          </label>
          <select aria-label="Loader" value={loader} onChange={(event) => setLoader(event.target.value)}>
            {LOADERS.map(([value, label]) => (
              <option key={value} value={value}>
                {label}
              </option>
            ))}
          </select>
          <button type="button" className="btn" onClick={() => bridge.send('openFolder', { which: 'mods' })}>
            <Icon name="folder" size={16} />
            Open mods folder
          </button>
        </div>
        <p className="muted note">
          Mods come from <b>Modvane</b> and are saved as .jar files in <span className="path">{mods.dir}</span>. Drovik runs Fabric and Quilt mods
          itself, with its own Java interpreter, from its next start; mods for other loaders stay in the folder unused.
        </p>
      </div>
      <ErrorCard error={error} onRetry={() => search(0)} />
      <ul className="hits">
        {hits.map((hit) => (
          <HitRow
            key={hit.projectId}
            hit={Object.prototype.hasOwnProperty.call(refused, hit.projectId) ? { ...hit, blocked: true, blockedReason: refused[hit.projectId] } : hit}
            mods={mods}
            loader={loader}
            failure={failures[hit.projectId]}
            onInstall={install}
          />
        ))}
      </ul>
      {loading ? (
        <div className="status-line">
          <Icon name="spinner" size={16} />
          {hits.length === 0 ? 'Looking on Modvane…' : 'Loading…'}
        </div>
      ) : !error && hits.length === 0 ? (
        <div className="status-line muted">{`No mods found${trimmed ? ` for “${trimmed}”` : ''}.`}</div>
      ) : null}
      {!loading && hits.length < total ? (
        <div className="more">
          <button type="button" className="btn" onClick={() => search(hits.length)}>
            Show more
          </button>
        </div>
      ) : null}
    </div>
  );
}
