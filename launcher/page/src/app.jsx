// The application: the title bar above the view the state's phase selects.
import React from 'react';
import { bridge } from './bridge.js';
import { HomeArea, initialPage } from './home-area.jsx';
import { BootView, SetupView, SignInView, TitleBar } from './views.jsx';

const { useEffect, useState, useSyncExternalStore } = React;

// "boot", "home", "setup" or "signin" (any other phase) for a snapshot.
export function viewFor(state) {
  const phase = state && typeof state === 'object' ? state.phase : undefined;
  if (!state || phase === undefined || phase === 'boot') return 'boot';
  if (phase === 'home') return 'home';
  if (phase === 'setup') return 'setup';
  return 'signin';
}

export function Body({ state, page, setPage }) {
  switch (viewFor(state)) {
    case 'boot':
      return <BootView />;
    case 'home':
      return <HomeArea state={state} page={page} setPage={setPage} />;
    case 'setup':
      return <SetupView setup={state.setup} />;
    default:
      return <SignInView auth={state.auth} app={state.app} />;
  }
}

export function App({ source = bridge }) {
  const state = useSyncExternalStore(source.subscribe, source.getSnapshot);
  // The home area's page (home or settings) goes back to home whenever sign-in or set-up shows.
  const [page, setPage] = useState(initialPage);
  const view = viewFor(state);
  useEffect(() => {
    if (view === 'signin' || view === 'setup') setPage('home');
  }, [view]);
  return (
    <div className="app">
      <TitleBar />
      <main className={`body${view === 'home' ? ' body-home' : ''}`}>
        <Body state={state} page={page} setPage={setPage} />
      </main>
    </div>
  );
}
