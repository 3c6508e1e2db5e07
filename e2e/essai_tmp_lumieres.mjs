import { join } from 'node:path';
import { mkdirSync, writeFileSync } from 'node:fs';
import { morceauWav } from './musique.mjs';
import { ouvrirDossier } from './outils.mjs';
import { Session, variable } from './webdriver.mjs';
const D = join(variable('HOME'), 'Music', 'Dbg');
mkdirSync(D, { recursive: true });
writeFileSync(join(D, 'c-morceau.wav'), morceauWav({ mesures: 16 }));
const s = await Session.ouvrir({});
try {
  await s.attendreDemarrage();
  await s.recharger(`const c = JSON.parse(localStorage.getItem('ulma:settings') || '{}'); c.moteur = 'natif'; c.moteurChoisi = true; c.viz = 'vitrail'; localStorage.setItem('ulma:settings', JSON.stringify(c));`);
  await s.attendreDemarrage();
  await ouvrirDossier(s, D, join(variable('HOME'), 'Music'), 1);
  await s.executer(`const tr = document.querySelector('#rows tr[data-id]'); tr.querySelector('td').dispatchEvent(new MouseEvent('click', { bubbles: true, detail: 1 }));`);
  await new Promise((f) => setTimeout(f, 4000));
  await s.executer(`document.getElementById('playBtn').click();`);
  await new Promise((f) => setTimeout(f, 1000));
  await s.executer(`window.__ulmaLecteur.audio.currentTime = 8;`);
  await new Promise((f) => setTimeout(f, 1000));
  console.log(await s.executer(`return [window.__ulmaLecteur.audio.paused, window.__ulmaGl.etat()];`));
  try { const t = Date.now(); const p0 = await s.commande('GET', '/screenshot'); writeFileSync('/tmp/sbdbg/pause.png', Buffer.from(p0, 'base64')); console.log('shot paused ok', Date.now() - t); } catch (e) { console.log('shot paused', e.message); }
  const step = async (nom, code) => { const t = Date.now(); try { console.log(nom, JSON.stringify(await s.attendre(code, [], 10000)), Date.now() - t); } catch (e) { console.log(nom, 'ERR', e.message, Date.now() - t); } };
  await step('borrow', `console.log('x'); window.__e = window.__ulmaGl.service.inscrire('essai.perte'); const cv = document.createElement('canvas'); cv.width = cv.height = 8; let ext = null; const ok = window.__e.peindre(cv.getContext('2d'), 0, 0, 8, 8, (p) => (ext = p.gl.getExtension('WEBGL_lose_context'))); window.__ext = ext; return [ok, !!ext];`);
  await step('lose', `window.__ext.loseContext(); return 1;`);
  await step('wait', `for (let k = 0; k < 100 && !window.__ulmaGl.etat().perdu; k++) await new Promise((f) => setTimeout(f, 20)); return window.__ulmaGl.etat();`);
  await step('restore', `window.__ext.restoreContext(); return 1;`);
  await step('after', `await new Promise((f) => setTimeout(f, 800)); return window.__ulmaGl.etat();`);
  await step('simple', `return 1;`);
  await step('seek', `window.__ulmaLecteur.audio.currentTime = 8; await new Promise((f) => setTimeout(f, 600)); return window.__ulmaGl.etat();`);
  await step('reborrow', `const cv = document.createElement('canvas'); cv.width = cv.height = 8; return window.__e.peindre(cv.getContext('2d'), 0, 0, 8, 8, (p) => p.gl.clear(p.gl.COLOR_BUFFER_BIT));`);
  await step('raf', `await new Promise((f) => requestAnimationFrame(f)); return 2;`);
  await new Promise((f) => setTimeout(f, 2000));
  const png = await s.commande('GET', '/screenshot');
  writeFileSync('/tmp/sbdbg/apres.png', Buffer.from(png, 'base64'));
  console.log(await s.executer(`return (window.__RT0?.err ?? []).map((e) => e.m).slice(-5);`));
} finally {
  await s.fermer();
}
