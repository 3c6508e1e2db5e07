// Entry of the page's script.

import { ULMA_VERSION, version } from './cadre/pont.ts';

const champVersion = document.getElementById('version');
if (champVersion) {
  champVersion.textContent = ULMA_VERSION;
  void version().then((v) => {
    champVersion.textContent = v;
  });
}
