// The addresses the error cards link to: settings of the page's build (build.mjs), defaults under
// a reserved domain.
/* global DROVIK_PAGE_SETTINGS */
const defaults = {
  playSite: 'https://play.halvenor.example/',
  playDomain: 'play.halvenor.example',
  playAccount: 'https://play.halvenor.example/account',
  familySettings: 'https://family.halvenor.example/',
  appApproval: 'https://docs.halvenor.example/app-registration',
  nameSite: 'https://www.zuriredev.example/profile/name',
  gameDomain: 'zuriredev.example',
};

export const settings = {
  ...defaults,
  ...(typeof DROVIK_PAGE_SETTINGS === 'object' && DROVIK_PAGE_SETTINGS ? DROVIK_PAGE_SETTINGS : {}),
};
