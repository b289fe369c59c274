// The title bar and the views before the home area: boot, first-run set-up and sign-in.
import React from 'react';
import { bridge } from './bridge.js';
import { HalvenorLogo, Icon, Logo } from './icons.jsx';
import { ErrorCard } from './pieces.jsx';

export function TitleBar() {
  const press = (event) => {
    if (event.button !== 0) return;
    if (event.target instanceof Element && event.target.closest('[data-no-drag]')) return;
    bridge.send('startDrag');
  };
  return (
    <header className="titlebar" onMouseDown={press}>
      <div className="titlebar-brand">
        <Logo size={18} />
        <span>Drovik</span>
      </div>
      <div className="titlebar-buttons" data-no-drag="">
        <button type="button" className="winbtn" aria-label="Minimize" title="Minimize" onClick={() => bridge.send('minimize')}>
          <Icon name="minus" size={16} />
        </button>
        <button type="button" className="winbtn close" aria-label="Close" title="Close" onClick={() => bridge.send('close')}>
          <Icon name="cross" size={16} />
        </button>
      </div>
    </header>
  );
}

export function BootView() {
  return (
    <div className="center boot">
      <Logo size={64} />
      <div className="boot-bar">
        <div className="boot-bar-fill" />
      </div>
    </div>
  );
}

// 100 x (steps done or skipped) / steps, rounded; 0 without steps.
export function setupPercent(steps) {
  if (!Array.isArray(steps) || steps.length === 0) return 0;
  const finished = steps.filter((s) => s && (s.status === 'done' || s.status === 'skipped')).length;
  return Math.round((100 * finished) / steps.length);
}

function StepIcon({ status }) {
  if (status === 'done') return <span className="step-icon done"><Icon name="check" size={14} /></span>;
  if (status === 'error') return <span className="step-icon failed"><Icon name="cross" size={14} /></span>;
  if (status === 'active') return <span className="step-icon active"><Icon name="spinner" size={16} /></span>;
  if (status === 'skipped') return <span className="step-icon skipped">–</span>;
  return <span className="step-icon pending" />;
}

export function SetupView({ setup }) {
  const steps = Array.isArray(setup && setup.steps) ? setup.steps : [];
  const error = setup ? setup.error : null;
  const percent = setupPercent(steps);
  return (
    <div className="center column setup">
      <div className="card setup-card">
        <div className="setup-head">
          <Logo size={44} />
          <div>
            <h1 className="page-title">Setting up Drovik</h1>
            <p className="muted">{error ? 'Fix what is below and try again.' : 'This only happens once and takes a few seconds.'}</p>
          </div>
        </div>
        <div className="progress" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={percent}>
          <div className="progress-fill" style={{ width: `${percent}%` }} />
        </div>
        <ol className="steps">
          {steps.map((step, i) => {
            const status = step && step.status;
            return (
              <li key={(step && step.id) || i} className={`step step-${['done', 'error', 'active', 'skipped'].includes(status) ? status : 'pending'}`}>
                <StepIcon status={status} />
                <div className="step-body">
                  <div className="step-label">{step && step.label}</div>
                  {step && step.detail ? <div className="step-detail">{step.detail}</div> : null}
                </div>
              </li>
            );
          })}
        </ol>
      </div>
      <ErrorCard error={error} onRetry={() => bridge.send('retrySetup')} retryLabel="Retry setup" />
    </div>
  );
}

export function SignInView({ auth, app }) {
  const a = auth || {};
  const configured = a.configured === true;
  const working = a.status === 'working';
  const message = typeof a.message === 'string' ? a.message : '';
  const lockLine =
    app && app.platform === 'linux'
      ? 'Your sign-in is kept in a file that only your user can read.'
      : 'Your sign-in is stored encrypted for your Windows user only.';
  if (a.status === 'waiting') {
    return (
      <div className="center column signin">
        <div className="card signin-card">
          <Logo size={56} />
          <h1 className="page-title">Finish in the Halvenor window</h1>
          <p className="muted">Sign in with the account you play Zuriredev with. This page continues by itself.</p>
          <div className="waiting">
            <Icon name="spinner" />
            <span>Waiting for Halvenor…</span>
          </div>
          <button type="button" className="btn" onClick={() => bridge.send('cancelSignIn')}>
            Cancel
          </button>
        </div>
      </div>
    );
  }
  return (
    <div className="center column signin">
      <div className="card signin-card">
        <Logo size={56} />
        <h1 className="page-title">Sign in to Drovik</h1>
        <p className="muted">A Halvenor window opens for the sign-in. Drovik never sees your password.</p>
        <button type="button" className="btn halvenor" disabled={working || !configured} onClick={() => bridge.send('signIn')}>
          {working ? (
            <>
              <Icon name="spinner" />
              <span>{message || 'Signing you in…'}</span>
            </>
          ) : (
            <>
              <HalvenorLogo />
              <span>Sign in with Halvenor</span>
            </>
          )}
        </button>
        {!working && message ? <p className="notice">{message}</p> : null}
        <p className="lock-line">
          <Icon name="lock" size={14} />
          <span>{lockLine}</span>
        </p>
      </div>
      <ErrorCard error={a.error} onRetry={configured ? () => bridge.send('signIn') : undefined} />
    </div>
  );
}
