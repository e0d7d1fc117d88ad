// The bridge: put in front of every script the program runs with a channel back. It only
// declares functions; they belong to the run that declared them, so what they send, also
// later from a dialog's answer, goes to that run's channel.
/* global channel, Swal, notify, document, console, fetch, FormData */
/* exported call_native, askOTP, askLogout, askProjectNew, askProjectBack, askProjectQuit,
   askOpenProject, askDeleteLocal, askProjectSave, askSave, askManual */

function call_native(method_name, payload) {
  'use strict';
  const message = { method_name: method_name, payload: payload };
  const shown = JSON.stringify(message, function hideKey(key, value) {
    return key === 'api_key' ? '***' : value;
  });
  if (typeof channel === 'undefined' || !channel) {
    console.error('call_native: no channel to the program, dropped ' + shown);
    return;
  }
  console.log('call_native ' + shown);
  channel.send(JSON.stringify(message));
}

function bridgeEscapeHtml(text) {
  'use strict';
  return String(text)
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;');
}

// Posts the fields as a multipart form, in their order, and reads the reply as JSON.
function bridgePostForm(address, fields) {
  'use strict';
  const form = new FormData();
  fields.forEach(function add(field) {
    form.append(field[0], field[1]);
  });
  return fetch(address, {
    method: 'POST',
    headers: { Accept: 'application/json' },
    body: form,
  }).then(function readReply(response) {
    return response.json();
  });
}

// Resolves to true when the user confirms; closing the dialog any other way is a cancel.
function bridgeConfirm(title, body, settings) {
  'use strict';
  const icon = (settings && settings.icon) || 'fa-solid fa-key';
  const options = {
    title: '<i style="font-size: 20px" class="' + icon + '"></i> ' + title,
    html: '<div class="mb-3 text-start">' + body + '</div>',
    showCancelButton: true,
    confirmButtonText: (settings && settings.confirmText) || 'Yes',
    cancelButtonText: 'Cancel',
    customClass: { confirmButton: 'btn btn-success', cancelButton: 'btn btn-danger' },
    heightAuto: false,
  };
  if (settings && settings.preConfirm) {
    options.preConfirm = settings.preConfirm;
  }
  return Swal.fire(options);
}

// The project path as the program knows it: one enclosing quote mark taken off each end.
function bridgeUnquote(pfile) {
  'use strict';
  let path = String(pfile);
  if (path.startsWith('"') || path.startsWith("'")) {
    path = path.slice(1);
  }
  if (path.endsWith('"') || path.endsWith("'")) {
    path = path.slice(0, -1);
  }
  return path;
}

// The project's name: the file name without its extension.
function bridgeFileName(path) {
  'use strict';
  const found = /([^/\\]+)\.[^.]+(?:$|\?)/.exec(path);
  if (found) {
    return found[1];
  }
  const segment = path.split(/[/\\]/).pop();
  const dot = segment.lastIndexOf('.');
  return dot < 0 ? '' : segment.slice(0, dot);
}

function askOTP(email) {
  'use strict';
  call_native('save_email', { email: email });
  bridgeConfirm(
    'Enter OTP',
    'Please enter the One-Time Password (OTP) sent to your email address.' +
      '<input type="text" id="otpInput" class="form-control" placeholder="One-Time Password">',
    {
      confirmText: 'Verify OTP',
      preConfirm: function readOtp() {
        return document.getElementById('otpInput').value;
      },
    }
  ).then(function verify(result) {
    if (!result.isConfirmed) {
      return null;
    }
    return bridgePostForm('__BASE_API__/verify-otp', [
      ['email', email],
      ['otp', result.value],
    ])
      .then(function answer(reply) {
        if (reply.code === 0) {
          notify('success', 'top', 'right', 'OTP verified successfully. Logging you in...');
          call_native('save_api_key', { api_key: reply.message });
          call_native('navigate_main', {});
        } else {
          // The notice takes HTML; what the service says is shown as text.
          notify('danger', 'top', 'right', bridgeEscapeHtml(reply.message));
          askOTP(email);
        }
      })
      .catch(function failed(error) {
        console.error('verify-otp failed: ' + error);
      });
  });
}

function askLogout() {
  'use strict';
  bridgeConfirm(
    'Are you sure?',
    'Want to logout from the application? This will remove your saved API key.'
  ).then(function answer(result) {
    if (result.isConfirmed) {
      call_native('do_logout', {});
    }
  });
}

function askProjectNew() {
  'use strict';
  bridgeConfirm(
    'Are you sure?',
    'Want to proceed with this selection? You wont be able to change the references after this.'
  ).then(function answer(result) {
    if (result.isConfirmed) {
      call_native('do_save_project', {});
      call_native('do_save_project_ok', {});
    } else {
      call_native('do_save_project_cancel', {});
    }
  });
}

function askProjectBack() {
  'use strict';
  bridgeConfirm(
    'Are you sure?',
    'Want to go back to Main Menu? You will lose any unsaved progress.'
  ).then(function answer(result) {
    if (result.isConfirmed) {
      call_native('do_back_project', {});
    } else {
      call_native('do_back_project_cancel', {});
    }
  });
}

// Back's question, asked when the window is closed or Quit is chosen.
function askProjectQuit() {
  'use strict';
  bridgeConfirm('Are you sure?', 'Want to quit? You will lose any unsaved progress.').then(
    function answer(result) {
      if (result.isConfirmed) {
        call_native('do_quit_project', {});
      } else {
        call_native('do_quit_project_cancel', {});
      }
    }
  );
}

function askOpenProject(pfile) {
  'use strict';
  const path = bridgeUnquote(pfile);
  const filename = bridgeFileName(path);
  console.log('askOpenProject ' + path);
  bridgeConfirm(
    'Are you sure?',
    'Opening this <b>' +
      bridgeEscapeHtml(filename) +
      '</b> will override your current project. Any unsaved progress will be lost.'
  ).then(function answer(result) {
    if (result.isConfirmed) {
      call_native('do_open_project', { path: path });
    } else {
      call_native('do_open_project_cancel', {});
    }
  });
}

function askDeleteLocal(sid) {
  'use strict';
  bridgeConfirm(
    'Are you sure?',
    'This will delete the item from server-associated submission and will be deleted from ' +
      'your local list too.',
    { icon: 'fa-solid fa-trash-can' }
  ).then(function answer(result) {
    if (result.isConfirmed) {
      call_native('do_delete_local', { sid: sid });
    }
  });
}

function askProjectSave() {
  'use strict';
  bridgeConfirm(
    'Are you sure?',
    'This will save current Project data into the Project Folder.'
  ).then(function answer(result) {
    if (result.isConfirmed) {
      call_native('do_project_save', {});
    } else {
      call_native('do_project_save_cancel', {});
    }
  });
}

function askSave(sid) {
  'use strict';
  // A row that shows its name as text has nothing to save: no dialog, no message.
  const input = document.getElementById('name_' + sid);
  if (!input) return;
  // The name as it stands when the dialog opens: a later edit is not what was confirmed.
  const name = input.value;
  console.log('askSave ' + sid + ' ' + name);
  bridgeConfirm(
    'Are you sure?',
    'This will save the name and link it to the student record on the server.'
  ).then(function answer(result) {
    if (result.isConfirmed) {
      call_native('do_save_name', { sid: sid, name: name });
    } else {
      call_native('do_save_name_cancel', {});
    }
  });
}

function askManual(sid) {
  'use strict';
  bridgeConfirm(
    'Are you sure?',
    'This will mark this individual submission again and sync the result back after its done.'
  ).then(function answer(result) {
    if (result.isConfirmed) {
      call_native('do_manual', { sid: sid });
    } else {
      call_native('do_manual_cancel', {});
    }
  });
}
