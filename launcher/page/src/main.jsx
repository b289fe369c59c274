// The page's start: render the application, then connect the bridge.
import React from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './app.jsx';
import { bridge } from './bridge.js';

createRoot(document.getElementById('root')).render(<App />);
bridge.start(window.chrome && window.chrome.webview);
