// What the page says about each error code: a title, a description and maybe an action (a label
// and the address "openUrl" sends).
import { settings } from './settings.js';

// fixed: the description is always this text; otherwise it stands only for an empty message.
function table(s) {
  return {
    play_no_account: {
      title: 'This account has no Halvenor Play profile yet',
      fixed: `Zuriredev signs in through Halvenor Play. Creating a gamer profile is free and takes a minute on ${s.playDomain}. Then come back and try again.`,
      action: { label: `Open ${s.playDomain}`, url: s.playSite },
    },
    play_child: {
      title: 'A parent needs to approve this account',
      fixed: 'This is a child account. An adult has to add it to a Halvenor family group before it can use Zuriredev online services.',
      action: { label: 'Halvenor family settings', url: s.familySettings },
    },
    play_adult: {
      title: 'Adult verification needed',
      fixed: 'Halvenor Play requires adult verification on this account before it can be used.',
      action: { label: `Verify on ${s.playDomain}`, url: s.playAccount },
    },
    play_region: {
      title: 'Halvenor Play is not available in this region',
      fixed: 'Halvenor Play services are not available in the country or region this account is registered in.',
    },
    play_denied: { title: 'Halvenor Play refused this account', text: 'Halvenor Play did not accept this account.' },
    network: {
      title: 'Could not connect',
      text: 'Halvenor or Didoro could not be reached. Check your internet connection or firewall and try again.',
    },
    declined: {
      title: 'The sign-in was declined',
      fixed: 'The sign-in was turned down in the Halvenor window. Try again whenever you are ready.',
    },
    window: {
      title: 'The sign-in window could not open',
      text: 'The Halvenor sign-in window could not be shown. Try again, and if it keeps failing see the launcher logs.',
    },
    invalid_grant: { title: 'Your sign-in expired', fixed: 'For your safety Halvenor asks you to sign in again from time to time.' },
    app_not_approved: {
      title: 'Didoro has not approved this sign-in yet',
      text: 'The Halvenor application this launcher uses is not approved by Didoro.',
      action: { label: 'About approval', url: s.appApproval },
    },
    not_configured: { title: 'Sign-in is switched off', text: 'This build has no Halvenor application id.' },
    no_services: {
      title: 'The online services are not set up',
      text: 'This launcher does not know where its online services are. Start it with DROVIK_LAUNCHER_SERVICES set to the path of a services file.',
    },
    service: {
      title: 'Halvenor or Didoro had a problem',
      text: 'A sign-in service answered with an error. Please try again in a moment.',
    },
    bad_response: { title: 'An answer was not understood', text: 'A sign-in service sent something unexpected. Please try again.' },
    corrupt: { title: 'A download did not match its checksum', text: 'A file from Didoro was damaged on the way. Try again.' },
    disk: { title: 'Could not write to disk', text: 'Check that the drive has room and that nothing is blocking the folder.' },
    spawn: {
      title: 'Drovik could not start',
      text: 'The system would not start the game. Security software sometimes blocks new programs.',
    },
  };
}

const known = table(settings);
const other = { title: 'Something went wrong', text: 'An unexpected error occurred.' };

// { title, description, action: { label, url } or null }
export function errorInfo(code, message) {
  const entry = Object.prototype.hasOwnProperty.call(known, code) ? known[code] : other;
  const description = entry.fixed ?? (message ? String(message) : entry.text);
  return { title: entry.title, description, action: entry.action ?? null };
}

// The text "Copy details" puts on the clipboard.
export function errorDetails(error) {
  const code = error && error.code ? String(error.code) : '';
  const message = error && error.message ? String(error.message) : '';
  return `Drovik Launcher error [${code || 'unknown'}]: ${message || errorInfo(code, message).description}`;
}
