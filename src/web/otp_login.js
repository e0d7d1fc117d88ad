// The "OTP Login" prompt that the login page's LOGIN button runs behind the bridge script.
// Before the run the program puts the API address in front of "/get-otp", and the saved
// address, already escaped for the markup and for its single-quoted string, into the input.
/* global Swal, notify, askOTP, bridgePostForm, bridgeEscapeHtml, document, console */

function otpLogin() {
  'use strict';
  Swal.fire({
    title: '<i style="font-size: 20px" class="fa-solid fa-envelope"></i> OTP Login',
    html:
      '<div class="mb-3 text-start">Please provide your email address below to login into Brisvel system</div>' +
      '<input type="email" id="emailInput" class="form-control" placeholder="Email Address" value="' +
      '__USER_EMAIL__' +
      '">',
    showCancelButton: true,
    confirmButtonText: 'Send OTP',
    cancelButtonText: 'Cancel',
    customClass: { confirmButton: 'btn btn-success', cancelButton: 'btn btn-danger' },
    heightAuto: false,
    preConfirm: function readEmail() {
      return document.getElementById('emailInput').value;
    },
  }).then(function sendOtp(result) {
    if (!result.isConfirmed) {
      return null;
    }
    const email = result.value;
    return bridgePostForm('__BASE_URL__/get-otp', [['email', email]])
      .then(function answer(reply) {
        if (reply.code === 0) {
          notify('success', 'top', 'right', bridgeEscapeHtml(reply.message));
          askOTP(email);
          return;
        }
        notify('danger', 'top', 'right', bridgeEscapeHtml(reply.message));
        // The service already sent a password: let the user type it in.
        if (reply.code === -2) {
          askOTP(email);
        }
      })
      .catch(function failed(error) {
        // No answer, or an error page in place of the service's reply: nothing was sent.
        console.error('get-otp failed: ' + error);
        notify('danger', 'top', 'right', 'The service could not be reached to send a one-time password. Check your connection and press Send OTP again.');
      });
  });
}

otpLogin();
