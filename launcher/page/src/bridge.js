// The page's side of the bridge to the launcher: requests with ids, their replies, and the state
// the launcher pushes after every change. The host's object window.chrome.webview carries the
// texts; without it nothing is sent and no message arrives.

const FAILED = 'The launcher could not do that.';

// One bridge per page (the module's `bridge`); tests make their own.
export function makeBridge() {
  const b = {
    listeners: new Set(),
    snapshot: null,
    pending: new Map(),
    nextId: 1,
    post: () => {},
  };

  b.request = (method, params = {}) => {
    const id = b.nextId;
    b.nextId += 1;
    return new Promise((resolve, reject) => {
      b.pending.set(id, { resolve, reject });
      b.post(JSON.stringify({ id, method, params }));
    });
  };

  b.handle = (data) => {
    let message = data;
    if (typeof data === 'string') {
      try {
        message = JSON.parse(data);
      } catch {
        return;
      }
    }
    if (!message || typeof message !== 'object') return;
    if (message.event === 'state' && 'state' in message) {
      b.snapshot = message.state;
      for (const listener of [...b.listeners]) listener();
      return;
    }
    if (typeof message.id !== 'number') return;
    const entry = b.pending.get(message.id);
    if (!entry) return;
    b.pending.delete(message.id);
    if (message.ok === true) {
      entry.resolve(message.result);
    } else {
      const text = message.error && typeof message.error.message === 'string' && message.error.message;
      const failure = new Error(text || FAILED);
      // The launcher's code word of the failure, when it gave one.
      failure.code = message.error && typeof message.error.code === 'string' ? message.error.code : '';
      entry.reject(failure);
    }
  };

  // Called once, after the application was handed to React.
  b.start = (host) => {
    if (!host || typeof host.postMessage !== 'function') return false;
    b.post = (text) => host.postMessage(text);
    host.addEventListener('message', (event) => b.handle(event.data));
    b.request('uiReady').catch(() => {});
    return true;
  };

  b.subscribe = (listener) => {
    b.listeners.add(listener);
    return () => b.listeners.delete(listener);
  };
  b.getSnapshot = () => b.snapshot;

  // Fire-and-forget: the state events carry the outcome, a failure shows nothing.
  b.send = (method, params) => {
    b.request(method, params).catch(() => {});
  };
  return b;
}

export const bridge = makeBridge();
