// The program's own page script: the notice functions the program calls, once the notice
// plug-in is there, and the overlay shown when the libraries never arrive.
/* global window, document, console, setInterval, clearInterval */

function showNetworkError(msg) {
  'use strict';
  if (document.getElementById('network-error-overlay')) {
    return;
  }
  const overlay = document.createElement('div');
  overlay.id = 'network-error-overlay';
  overlay.style.cssText =
    'position: fixed; inset: 0; display: flex; align-items: center; justify-content: center; ' +
    'background: rgba(0,0,0,0.9); z-index: 99999;';
  const box = document.createElement('div');
  box.style.cssText =
    'max-width: 800px; margin: 16px; padding: 28px; background: #000; color: #fff; ' +
    'border-radius: 8px; text-align: center; box-shadow: 0 8px 30px rgba(0,0,0,0.6); ' +
    'font-family: system-ui, -apple-system, "Segoe UI", Roboto, sans-serif; line-height: 1.5;';
  const text = document.createElement('p');
  text.style.cssText = 'margin: 0 0 18px 0; font-size: 16px;';
  text.textContent = msg;
  box.appendChild(text);
  overlay.appendChild(box);
  document.body.appendChild(overlay);
}

(function startPage() {
  'use strict';
  // The head may be put into the page again; the polling must still start only once.
  if (window.tallisk_page_started) {
    return;
  }
  window.tallisk_page_started = true;

  const NETWORK_ERROR =
    'Notification system failed to load. Please make sure you are connected to internet and ' +
    'has stable network. Please restart the application after fixing your network.';
  const NOTICE_TEMPLATE =
    '<div data-notify="container" class="alert alert-{0}" role="alert" ' +
    'style="max-width: 600px; height: auto;">' +
    '<button type="button" class="btn-close" data-notify="dismiss" aria-hidden="true" ' +
    'style="position: absolute; right: 5px;"></button>' +
    '<span data-notify="icon"></span> ' +
    '<span data-notify="title">{1}</span> ' +
    '<span data-notify="message" style="margin-left: 0px; word-wrap: break-word;">{2}</span>' +
    '</div>';
  const MAX_CHECKS = 50;

  function noticeLibrary() {
    const jq = window.jQuery || window.$;
    return jq && typeof jq.notify === 'function' ? jq : null;
  }

  function defineNotices(jq) {
    function show(type, from, align, msg, timer) {
      // The plug-in fills its template with String.replace, which reads "$&", "$1" and the
      // like in the text as patterns; doubled, every "$" comes out as it was given.
      const message = String(msg).replace(/\$/g, '$$$$');
      jq.notify(
        { message: message },
        {
          type: type,
          placement: { from: from, align: align },
          timer: timer,
          template: NOTICE_TEMPLATE,
        }
      );
    }
    window.notify = function notify(type, from, align, msg) {
      show(type, from, align, msg, 500);
    };
    // Timer 0: the countdown never moves, so the notice stays until it is closed.
    window.notify_perm = function notify_perm(type, from, align, msg) {
      show(type, from, align, msg, 0);
    };
    window.notify_close = function notify_close() {
      jq.notifyClose();
    };
  }

  let checks = 0;
  const poll = setInterval(function checkLibraries() {
    const jq = noticeLibrary();
    if (jq) {
      clearInterval(poll);
      defineNotices(jq);
      console.log('Global JS functions loaded.');
      return;
    }
    checks += 1;
    if (checks >= MAX_CHECKS) {
      clearInterval(poll);
      showNetworkError(NETWORK_ERROR);
    }
  }, 100);
})();

// While a dialog is open its library hides the rest of the page from assistive technology, and
// on close it shows the page again only if the body still has the library's classes. A page's
// background statement replaces the body's classes, so they are given back while a dialog is
// in the page: else the page would stay hidden after the dialog.
(function keepDialogClasses() {
  'use strict';
  if (window.tallisk_dialog_classes_kept) {
    return;
  }
  window.tallisk_dialog_classes_kept = true;
  const DIALOG_BODY_CLASSES = ['swal2-shown', 'swal2-height-auto'];
  const observer = new window.MutationObserver(function giveBack(changes) {
    if (!document.querySelector('.swal2-container')) {
      return;
    }
    changes.forEach(function check(change) {
      const had = String(change.oldValue || '').split(/\s+/);
      DIALOG_BODY_CLASSES.forEach(function restore(name) {
        if (had.indexOf(name) >= 0 && !document.body.classList.contains(name)) {
          document.body.classList.add(name);
        }
      });
    });
  });
  observer.observe(document.body, { attributes: true, attributeFilter: ['class'], attributeOldValue: true });
})();

// A page the program puts in place of another starts at its top: the scroll position of the
// page before (a long table, say) would put the new page's buttons under the pointer elsewhere.
(function showEachPageFromItsTop() {
  'use strict';
  if (window.tallisk_page_top_kept) {
    return;
  }
  window.tallisk_page_top_kept = true;
  const main = document.getElementById('main');
  if (!main) {
    return;
  }
  const shownPage = function shownPage() {
    const page = main.querySelector('[data-page]');
    return page ? page.getAttribute('data-page') : null;
  };
  let shown = shownPage();
  // Called before the page is painted, and a jump rather than the style's smooth scrolling: the
  // new page never shows at the old position.
  const observer = new window.MutationObserver(function onChange() {
    const now = shownPage();
    if (now === shown) {
      return;
    }
    shown = now;
    window.scrollTo({ top: 0, left: 0, behavior: 'instant' });
  });
  observer.observe(main, { childList: true, subtree: true, attributes: true, attributeFilter: ['data-page'] });
})();
