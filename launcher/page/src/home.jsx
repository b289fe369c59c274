// The home area: the signed-in player's view of the game.
import React from 'react';
import { bridge } from './bridge.js';
import { Icon } from './icons.jsx';
import { Avatar, ErrorCard } from './pieces.jsx';

export function HomeArea({ state }) {
  const account = state.account || {};
  const game = state.game || {};
  const busy = game.status === 'working' || game.status === 'running';
  return (
    <div className="center column home">
      <div className="card home-card">
        <div className="home-head">
          <Avatar name={account.name} avatar={account.avatar} size={44} />
          <h1 className="page-title">{account.name || 'Player'}</h1>
        </div>
        <button type="button" className="btn primary large" disabled={busy} onClick={() => bridge.send('launch')}>
          <Icon name="play" />
          {game.status === 'running' ? 'Running' : 'Play'}
        </button>
        <button type="button" className="btn ghost" onClick={() => bridge.send('signOut')}>
          <Icon name="signOut" size={16} />
          Sign out
        </button>
      </div>
      <ErrorCard error={game.error} />
    </div>
  );
}
