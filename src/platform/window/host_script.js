// Injected into our own page's top frame before any page script runs: the page's two ways back
// to the program. The handlers are captured now, so later page code cannot swap them; the token
// marks messages as coming from this script.
(() => {
  'use strict';
  const token = '__TALLISK_TOKEN__';
  const handlers = window.webkit.messageHandlers;
  const ui = handlers.tallisk_ui;
  const runs = handlers.tallisk_run;
  const stringify = JSON.stringify;
  const fixed = (value) => ({ value, writable: false, enumerable: false, configurable: false });

  // The view framework's patcher reports events with this.
  Object.defineProperty(window, '__tallisk_send', fixed((text) => {
    ui.postMessage(token + String(text));
  }));

  // A script run's channel; the program wraps each run so that `channel` is bound to its id.
  Object.defineProperty(window, '__tallisk_channel', fixed((run) => Object.freeze({
    send(value) {
      runs.postMessage(token + stringify({ run, value }));
    },
  })));
})();
