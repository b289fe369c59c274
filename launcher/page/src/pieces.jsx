// The shared pieces of the views: the error card, the avatar and the copy button.
import React from 'react';
import { bridge } from './bridge.js';
import { errorDetails, errorInfo } from './errors.js';
import { Icon } from './icons.jsx';

const { useEffect, useRef, useState } = React;

// Writes text to the clipboard; failures are ignored.
export function copyText(text) {
  try {
    const clipboard = globalThis.navigator && globalThis.navigator.clipboard;
    if (clipboard && typeof clipboard.writeText === 'function') {
      clipboard.writeText(text).catch(() => copyByCommand(text));
      return;
    }
  } catch {
    // fall through to the command
  }
  copyByCommand(text);
}

function copyByCommand(text) {
  try {
    const doc = globalThis.document;
    if (!doc || !doc.body) return;
    const focused = doc.activeElement;
    const area = doc.createElement('textarea');
    area.value = text;
    area.setAttribute('readonly', '');
    area.style.position = 'fixed';
    area.style.opacity = '0';
    doc.body.appendChild(area);
    area.select();
    doc.execCommand('copy');
    area.remove();
    if (focused && typeof focused.focus === 'function') focused.focus();
  } catch {
    // nothing to do
  }
}

// A flag that is true for `ms` after flash() and then false again.
function useFlash(ms) {
  const [on, setOn] = useState(false);
  const timer = useRef(null);
  useEffect(() => () => clearTimeout(timer.current), []);
  const flash = () => {
    clearTimeout(timer.current);
    setOn(true);
    timer.current = setTimeout(() => setOn(false), ms);
  };
  return [on, flash];
}

// Only pictures the launcher made (data: addresses of images) are shown.
export function isPicture(src) {
  return typeof src === 'string' && src.startsWith('data:image/');
}

export function ErrorCard({ error, onRetry, retryLabel = 'Try again' }) {
  const [copied, flash] = useFlash(1800);
  if (!error) return null;
  const info = errorInfo(error.code, error.message);
  const copy = () => {
    copyText(errorDetails(error));
    flash();
  };
  return (
    <div className="card error-card" role="alert">
      <div className="error-head">
        <span className="error-icon">
          <Icon name="alert" size={22} />
        </span>
        <div>
          <h3 className="error-title">{info.title}</h3>
          <p className="error-text">{info.description}</p>
        </div>
      </div>
      <div className="error-actions">
        {onRetry ? (
          <button type="button" className="btn primary" onClick={onRetry}>
            <Icon name="refresh" size={16} />
            {retryLabel}
          </button>
        ) : null}
        {info.action ? (
          <button type="button" className="btn" onClick={() => bridge.send('openUrl', { url: info.action.url })}>
            <Icon name="external" size={16} />
            {info.action.label}
          </button>
        ) : null}
        <button type="button" className="btn ghost" onClick={copy}>
          <Icon name={copied ? 'check' : 'copy'} size={16} />
          {copied ? 'Copied' : 'Copy details'}
        </button>
      </div>
    </div>
  );
}

export function Avatar({ name, avatar, size }) {
  const radius = Math.round(size * 0.18);
  if (isPicture(avatar)) {
    return (
      <img
        className="avatar"
        src={avatar}
        width={size}
        height={size}
        alt=""
        draggable="false"
        style={{ width: size, height: size, borderRadius: radius }}
      />
    );
  }
  const letters = String(name || '').slice(0, 2).toUpperCase();
  return (
    <span
      className="avatar avatar-letters"
      aria-hidden="true"
      style={{ width: size, height: size, borderRadius: radius, fontSize: Math.round(size * 0.38) }}
    >
      {letters}
    </span>
  );
}

export function CopyButton({ text, label }) {
  const [copied, flash] = useFlash(1600);
  return (
    <button
      type="button"
      className="btn small ghost"
      onClick={() => {
        copyText(text);
        flash();
      }}
    >
      <Icon name={copied ? 'check' : 'copy'} size={14} />
      {copied ? 'Copied' : label}
    </button>
  );
}
