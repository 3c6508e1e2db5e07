// The templates of the "Nouvelle" menu: each a label (French, translated by
// its text) and a maker that builds a fresh creation body (new layer ids on
// every call), and the menu's groups.

import { cvDef, cvLayer, type Calque, type Fond, type Modulation, type Mods } from './creation.ts';
import type { Modele } from './creations.ts';
import type { Corps } from './generateurs.ts';

export interface Template {
  /** French label (translated through the page's label table). */
  label: string;
  maker: () => Corps;
}

// ---- building blocks ----

type Reglages = Record<string, unknown>;

/** A layer of `type` with the settings that differ from the defaults, and its animations. */
const c = (type: string, over: Reglages = {}, mods?: Mods): Calque => {
  const L = cvLayer(type, over);
  if (mods) L.mods = mods;
  return L;
};
/** An animation by `src` of `amt` of the setting's range; `rate` for the timed sources. */
const m = (src: string, amt: number, rate = 0.25): Modulation => ({ src, amt, rate, beats: 1 });

const grad = (c1: string, c2: string): Partial<Fond> => ({ mode: 'grad', c1, c2 });
const radial = (c1: string, c2: string): Partial<Fond> => ({ mode: 'radial', c1, c2 });
const uni = (c1: string): Partial<Fond> => ({ mode: 'solid', c1, c2: c1 });

const corps = (bg: Partial<Fond>, fx: Record<string, number | string>, layers: Calque[]): Corps => cvDef(bg, fx, layers);
const tpl = (label: string, maker: () => Corps): Template => ({ label, maker });

/** The template that makes an empty creation (named "Ma visualisation" rather than after it). */
export const TPL_VIDE = 'Vide (juste un fond)';

/** Far stars behind a scene. */
const ciel = (n = 220, alpha = 0.6): Calque => c('stars', { n, speed: 0.03, boost: 0.3, streak: 0, star: 1.1, c1: '#ffffff', c2: '#bfe7ff', alpha });

// prettier-ignore
export const CV_TPL: readonly Template[] = [
  // ---- to start with ----
  tpl('Cercle pulsé', () => corps(grad('#05060c', '#140d28'), { trail: 0.35 }, [
    c('pulse', { c1: '#ffffff', c2: '#ff3d7f', r: 0.08, grow: 0.55, glow: 0.45, blend: 'add' }),
    c('ring', { c1: '#36d6ff', c2: '#ff3d7f', glow: 0.5 }),
    c('glow', { c1: '#8a6bff', c2: '#05060c', band: 'bass', sens: 1.2 }),
  ])),
  tpl('Barres néon', () => corps(grad('#05010d', '#12002a'), { trail: 0.25, vig: 0.35 }, [
    c('bars', { n: 64, pos: 'bottom', h: 0.7, gap: 0.35, round: true, peaks: true, mirror: true, c1: '#ff2bd6', c2: '#36d6ff', glow: 0.6, blend: 'add' }),
    c('bars', { n: 64, pos: 'top', h: 0.22, gap: 0.35, round: true, mirror: true, c1: '#36d6ff', c2: '#b14bff', alpha: 0.35, blend: 'add' }),
    c('glow', { r: 0.7, str: 0.4, c1: '#b14bff', c2: '#05010d', band: 'bass', y: 0.2 }),
  ])),
  tpl('Onde et étincelles', () => corps(radial('#070b18', '#000000'), { trail: 0.5, vig: 0.4 }, [
    c('particles', { src: 'all', shape: 'spark', rate: 0.6, burst: 40, size: 0.006, speed: 0.25, life: 1.4, c1: '#fff3b3', c2: '#36d6ff', glow: 0.5, blend: 'add' }),
    c('wave', { amp: 0.9, thick: 2.5, c1: '#36d6ff', c2: '#ff3d7f', glow: 0.7, blend: 'add' }),
    c('glow', { band: 'mid', r: 0.6, str: 0.5, c1: '#2a5cff', c2: '#000000' }),
  ])),
  tpl('Kaléidoscope', () => corps(radial('#0a0414', '#000000'), { trail: 0.6, fbRot: 12, fbZoom: 0.1, vig: 0.5 }, [
    c('particles', { src: 'all', shape: 'star', rate: 0.3, size: 0.008, kal: 6, kalMir: true, c1: '#ffffff', c2: '#ffd05c', blend: 'add' }),
    c('wave', { amp: 0.7, thick: 2, kal: 6, kalMir: true, cmode: 'rainbow', span: 0.8, hueSpin: 30, glow: 0.5, blend: 'add' }),
    c('bars', { pos: 'mid', n: 48, h: 0.5, width: 0.5, mirror: true, kal: 8, kalMir: true, scale: 0.45, spin: 10, c1: '#ffd05c', c2: '#ff3d7f', alpha: 0.45, blend: 'add' }),
  ])),
  tpl('Crêtes', () => corps(uni('#000000'), { vig: 0.4 }, [
    c('lines', { n: 30, amp: 0.45, persp: 0.65, thick: 1.5, c1: '#ffffff', c2: '#ff3d7f', glow: 0.3 }),
    c('glow', { y: 0.3, r: 0.6, str: 0.3, c1: '#ff3d7f', c2: '#000000', band: 'bass' }),
  ])),
  tpl('Cascade', () => corps(uni('#000000'), { vig: 0.3 }, [
    c('curve', { h: 0.3, y: 0.02, fill: false, thick: 2, c1: '#ffffff', c2: '#ffcf5c', glow: 0.5, blend: 'add' }),
    c('spectro', { speed: 140, contrast: 1, dir: 'up', c1: '#3a1cff', c2: '#ffdf6b' }),
  ])),
  tpl('Respiration', () => corps(radial('#0b0716', '#000000'), { trail: 0.7, fbZoom: 0.12, fbRot: 6 }, [
    c('flower', { k: 6, d: 0.55, r: 0.22, wob: 0.5, cmode: 'rainbow', span: 0.5, thick: 1.6, glow: 0.5, blend: 'add' },
      { scale: m('bass', 0.35), angle: m('lfo', 0.25, 0.08) }),
  ])),

  // ---- atmospheres ----
  tpl('Aurore boréale', () => corps(grad('#010610', '#03162a'), { trail: 0.3, vig: 0.35 }, [
    c('waves', { n: 2, base: 0.1, amp: 0.06, freq: 0.8, speed: 0.05, fill: true, c1: '#02060c', c2: '#061424' }),
    c('aurora', { n: 3, h: 0.5, y: 0.42, speed: 0.25, c1: '#3dff9e', c2: '#a066ff', glow: 0.3, blend: 'add' }),
    ciel(260, 0.7),
  ])),
  tpl('Aurore et étoiles filantes', () => corps({ mode: 'solid', c1: '#000000', c2: '#000000' }, { trail: 0.2 }, [
    c('stars', { n: 120, speed: 0.12, boost: 1.5, streak: 1.2, star: 1, c1: '#ffffff', c2: '#bfe7ff', alpha: 0.8, blend: 'add' }),
    c('ulma', { viz: 'aurora' }),
  ])),
  tpl('Fumée colorée', () => corps(uni('#050308'), { trail: 0.4, vig: 0.4 }, [
    c('glow', { band: 'bass', y: 0.2, r: 0.55, str: 0.35, c1: '#ff3d7f', c2: '#000000', blend: 'add' }),
    c('smoke', { src: 'bottom', rate: 1, size: 0.24, rise: 0.22, puff: 14, cmode: 'rainbow', span: 0.8, hueSpin: 20, alpha: 0.9, blend: 'add' }),
  ])),
  tpl('Feu de camp', () => corps(grad('#000000', '#1a0500'), { trail: 0.2, vig: 0.5 }, [
    c('particles', { src: 'point', x: 0.5, y: 0.2, shape: 'spark', spread: 50, grav: -0.3, speed: 0.45, rate: 0.5, burst: 20, size: 0.004, life: 2.2, c1: '#ffdf6b', c2: '#ff3b1f', glow: 0.5, blend: 'add' }),
    c('fire', { w: 0.5, h: 0.55, turb: 1.2, c1: '#ffdf6b', c2: '#ff3b1f', blend: 'add' }),
    c('glow', { y: 0.15, r: 0.75, str: 0.4, c1: '#ff8a1f', c2: '#000000', band: 'bass' }),
  ])),
  tpl('Océan la nuit', () => corps(grad('#01040a', '#031a2e'), { trail: 0.2, vig: 0.45 }, [
    c('waves', { n: 6, base: 0.32, amp: 0.16, freq: 1.2, speed: 0.35, fill: true, c1: '#36d6ff', c2: '#04263a', alpha: 0.85 }),
    c('glow', { x: 0.72, y: 0.78, r: 0.12, str: 0.9, react: 0.3, c1: '#fdf6e0', c2: '#36d6ff', blend: 'add' }),
    ciel(180),
  ])),
  tpl('Ville la nuit', () => corps(grad('#0a0618', '#1d0b2e'), { trail: 0.15, vig: 0.4 }, [
    c('city', { n: 34, h: 0.55, base: 0.18, win: true, lit: 0.5, c1: '#ff3d7f', c2: '#36d6ff' }),
    c('glow', { y: 0.15, r: 0.8, str: 0.35, c1: '#ff7a3d', c2: '#000000', band: 'bass' }),
    ciel(150, 0.5),
  ])),
  tpl('Lampe à lave', () => corps(grad('#140400', '#2b0b1e'), { trail: 0.3, vig: 0.5 }, [
    c('blobs', { n: 7, style: 'fill', size: 0.09, speed: 0.25, swell: 0.7, c1: '#ff7a3d', c2: '#ff3d7f', glow: 0.3 }),
    c('glow', { r: 0.9, str: 0.3, c1: '#ff3b1f', c2: '#000000', band: 'bass' }),
  ])),
  tpl('Arbre de vie', () => corps(radial('#0b2412', '#020a05'), { trail: 0.35, vig: 0.4 }, [
    c('particles', { src: 'bottom', shape: 'dot', rate: 0.4, grav: -0.15, speed: 0.1, size: 0.004, life: 5, c1: '#d9ff5c', c2: '#7dff8a', glow: 0.5, alpha: 0.8, blend: 'add' }),
    c('tree', { depth: 10, spread: 26, open: 25, sway: 0.5, len: 0.27, thick: 9, c1: '#7dff8a', c2: '#e8fff0', glow: 0.35 }),
    c('glow', { y: 0.35, r: 0.6, str: 0.35, c1: '#2fd17a', c2: '#000000' }),
  ])),
  tpl('Pluie de cœurs', () => corps(grad('#1c0310', '#2b0b1e'), { trail: 0.15, vig: 0.35 }, [
    c('particles', { src: 'point', shape: 'heart', rate: 0, burst: 24, speed: 0.5, size: 0.016, life: 1.8, c1: '#ff71ce', c2: '#ffffff', glow: 0.5, blend: 'add' }),
    c('particles', { src: 'top', shape: 'heart', rate: 0.6, burst: 10, size: 0.02, speed: 0.2, grav: 0.3, life: 4, c1: '#ff3d7f', c2: '#ffb3d9', glow: 0.3 }),
    c('glow', { r: 0.6, str: 0.4, c1: '#ff3d7f', c2: '#000000', band: 'bass' }),
  ])),
  tpl('Orage', () => corps(grad('#05060c', '#0f1a2c'), { trail: 0.2, flash: 0.5, camShake: 0.25, vig: 0.5 }, [
    c('bolt', { from: 'top', n: 2, branch: 0.6, jag: 0.7, width: 2.5, c1: '#ffffff', c2: '#bfe7ff', glow: 0.8, blend: 'add' }),
    c('rain', { mode: 'rain', n: 500, speed: 1.4, wind: 0.3, size: 0.02, c1: '#9fb8d9', c2: '#bfe7ff', alpha: 0.5 }),
    c('smoke', { src: 'all', rate: 0.3, size: 0.3, rise: 0.02, turb: 0.6, c1: '#2a3040', c2: '#0f1a2c', alpha: 0.5 }),
  ])),
  tpl('Code qui tombe', () => corps(uni('#000000'), { trail: 0.5, vig: 0.4, scan: 0.2 }, [
    c('rain', { mode: 'code', n: 420, speed: 0.8, size: 0.026, boost: 1.2, c1: '#b6ff00', c2: '#00ff9c', glow: 0.6 }),
    c('glow', { r: 0.7, str: 0.15, c1: '#00ff9c', c2: '#000000', band: 'bass' }),
  ])),

  // ---- cosmos and 3D ----
  tpl('Tunnel infini', () => corps(radial('#000000', '#06020f'), { trail: 0.86, fbZoom: 0.45, fbHue: 30, vig: 0.5 }, [
    c('ring', { style: 'blob', r: 0.05, len: 0.12, c1: '#ff3d7f', c2: '#36d6ff', glow: 0.45, beat: 0.2, alpha: 0.9 }),
    c('tunnel', { sides: 6, cmode: 'rainbow', span: 0.6, hueSpin: 25, glow: 0.4, blend: 'add', twist: 6 }),
  ])),
  tpl('Hyperespace', () => corps(uni('#000000'), { trail: 0.6, fbZoom: 0.3, vig: 0.4, camShake: 0.15 }, [
    c('stars', { n: 900, speed: 1.2, boost: 3, streak: 2.5, star: 1.6, c1: '#ffffff', c2: '#7fb8ff', blend: 'add' }),
    c('glow', { r: 0.3, str: 0.5, c1: '#7fb8ff', c2: '#000000', band: 'bass', blend: 'add' }),
  ])),
  tpl('Trou noir', () => corps(uni('#000000'), { trail: 0.3, vig: 0.5 }, [
    c('hole', { n: 1500, size: 0.1, disk: 3.4, tilt: 74, flare: 1.2, c1: '#ffdf6b', c2: '#ff3b1f', blend: 'add' }),
    ciel(300),
  ])),
  tpl('Singularité en kaléidoscope', () => corps(radial('#06020f', '#000000'), { trail: 0.7, fbRot: 10, fbZoom: 0.15, vig: 0.5 }, [
    c('hole', { n: 1200, size: 0.07, kal: 6, kalMir: true, scale: 0.8, cmode: 'rainbow', span: 0.7, hueSpin: 20, blend: 'add' }),
    c('ring', { style: 'dots', n: 120, r: 0.32, len: 0.1, cmode: 'rainbow', span: 1, alpha: 0.6, blend: 'add' }),
  ])),
  tpl('Galaxie', () => corps(radial('#0a0414', '#000000'), { trail: 0.25, vig: 0.4 }, [
    c('galaxy', { n: 3000, arms: 3, size: 0.45, twist: 2.4, speed: 0.12, core: 0.6, beat: 0.4, c1: '#ffe3a3', c2: '#8a6bff', blend: 'add' }),
    c('glow', { r: 0.35, str: 0.45, c1: '#ffcf5c', c2: '#000000', band: 'bass', blend: 'add' }),
    ciel(250, 0.5),
  ])),
  tpl('Géométrie sacrée', () => corps(radial('#0a0703', '#000000'), { trail: 0.5, fbRot: 4, vig: 0.5 }, [
    c('flower', { k: 6, d: 0.5, r: 0.3, mode: 'spiro', wob: 0.3, thick: 1.2, spin: 6, c1: '#f2a641', c2: '#ffe3a3', glow: 0.5, blend: 'add' }),
    c('shape', { sides: 6, star: true, inner: 0.58, size: 0.3, style: 'line', thick: 1.5, grow: 0.2, spin: -8, rep: 4, repScale: 0.8, repAngle: 30, repFade: 0.2, c1: '#ffe3a3', c2: '#c47b22', blend: 'add' }),
    c('rings', { n: 8, style: 'circle', r0: 0.1, r: 0.46, thick: 1, react: 0.3, c1: '#c47b22', c2: '#f2a641', alpha: 0.5, blend: 'add' }),
  ])),
  tpl('Hypercube', () => corps(grad('#03060c', '#0f1a2c'), { trail: 0.55, fbZoom: 0.05, vig: 0.4 }, [
    c('poly3d', { form: 'tesseract', size: 0.28, speed: 0.35, boost: 1.5, grow: 0.25, thick: 2, c1: '#36d6ff', c2: '#d0c4ff', glow: 0.6, blend: 'add' }),
    c('poly3d', { form: 'tesseract', size: 0.46, speed: 0.2, dots: false, thick: 1, c1: '#7fb8ff', c2: '#bfe7ff', alpha: 0.3, blend: 'add' }),
    c('glow', { r: 0.5, str: 0.3, c1: '#1f7aff', c2: '#000000', band: 'bass' }),
  ])),
  tpl('Planète sonore', () => corps(radial('#04101c', '#000000'), { trail: 0.2, vig: 0.5 }, [
    c('orbit', { n: 10, r: 0.45, ecc: 0.35, speed: 0.5, size: 0.012, c1: '#e6fbff', c2: '#36d6ff', alpha: 0.8, blend: 'add' }),
    c('sphere', { n: 1800, r: 0.26, style: 'spikes', amp: 0.35, dot: 1.5, c1: '#36d6ff', c2: '#2affc8', glow: 0.4, blend: 'add' }),
    ciel(200, 0.5),
  ])),
  tpl('Spirale hypnotique', () => corps(uni('#000000'), { trail: 0.75, fbZoom: 0.25, fbRot: 30, fbHue: 40, vig: 0.5 }, [
    c('spiral', { turns: 4, r0: 0.02, r: 0.45, amp: 0.1, rot: 0.5, thick: 2.5, cmode: 'rainbow', span: 1, glow: 0.4, blend: 'add' }),
  ])),

  // ---- graphic ----
  tpl('Synthwave', () => corps(grad('#120024', '#2a0a4a'), { vig: 0.4, scan: 0.15 }, [
    c('grid', { hor: 0.42, cols: 18, rows: 14, speed: 0.6, boost: 1.2, sunSize: 0.24, width: 1.6, c1: '#ff71ce', c2: '#01cdfe', glow: 0.5 }),
    ciel(120),
  ])),
  tpl('Fantômes', () => corps(uni('#05010d'), { trail: 0.4, vig: 0.4 }, [
    c('wave', { amp: 1, thick: 2, ecN: 6, ecGap: 0.12, ecFade: 0.5, c1: '#d0c4ff', c2: '#36d6ff', glow: 0.5, blend: 'add' }),
    c('pulse', { r: 0.12, grow: 0.6, fill: false, thick: 2, drift: 0.4, ecN: 4, ecGap: 0.15, ecFade: 0.5, c1: '#b14bff', c2: '#36d6ff', blend: 'add' }),
  ])),
  tpl('Spectre en 3D', () => corps(grad('#05010d', '#12002a'), { vig: 0.4 }, [
    c('iso', { cols: 16, rows: 12, h: 0.4, size: 0.85, c1: '#36d6ff', c2: '#ff2bd6', glow: 0.3 }),
    c('glow', { y: 0.3, r: 0.7, str: 0.3, c1: '#b14bff', c2: '#000000', band: 'bass' }),
  ])),
  tpl('Miroir liquide', () => corps(grad('#020a12', '#04263a'), { trail: 0.6, fbZoom: 0.08, fbBlur: 1, vig: 0.4 }, [
    c('curve', { h: 0.5, y: 0.5, fill: true, mid: true, thick: 2, c1: '#36d6ff', c2: '#e6fbff', alpha: 0.85, glow: 0.4, blend: 'add' }),
    c('ripple', { rate: 1, circles: 3, speed: 0.25, life: 3, thick: 1.5, c1: '#bfe7ff', c2: '#36d6ff', alpha: 0.6, blend: 'add' }),
    c('plasma', { res: 48, zoom: 1.2, speed: 0.3, contrast: 0.8, c1: '#04263a', c2: '#1f7aff', alpha: 0.5 }),
  ])),
  tpl('Glitch', () => corps(uni('#000000'), { glitch: 0.6, rgb: 0.3, rgbKick: 0.8, pixKick: 0.4, scan: 0.3, flash: 0.2 }, [
    c('bars', { n: 40, style: 'led', pos: 'mid', mirror: true, h: 0.8, c1: '#00ff9c', c2: '#ff2bd6', blend: 'add' }),
    c('mosaic', { cols: 24, rows: 14, mode: 'scatter', gap: 0.2, c1: '#ff2bd6', c2: '#36d6ff', alpha: 0.35 }),
  ])),
  tpl('Courants', () => corps(uni('#030308'), { trail: 0.5, vig: 0.4 }, [
    c('flow', { n: 1400, trail: 8, speed: 1.1, zoom: 1.6, width: 1.2, cmode: 'rainbow', span: 0.6, hueSpin: 10, blend: 'add' }),
    c('glow', { r: 0.8, str: 0.2, c1: '#1f7aff', c2: '#000000', band: 'bass' }),
  ])),
  tpl('Vitrail', () => corps(radial('#2a1a40', '#0a0614'), { vig: 0.45 }, [
    c('glow', { r: 0.7, str: 0.35, c1: '#fff5e0', c2: '#000000', band: 'bass', blend: 'add' }),
    c('cells', { n: 40, style: 'glass', speed: 0.25, edge: 0.08, cmode: 'rainbow', span: 1 }),
  ])),
  tpl('Sonar', () => corps(radial('#001a10', '#000000'), { trail: 0.2, vig: 0.5, scan: 0.2 }, [
    c('radar', { size: 0.42, rings: 5, speed: 0.35, trail: 80, thick: 1.5, c1: '#2fd17a', c2: '#7dff8a', glow: 0.6, blend: 'add' }),
    c('ripple', { where: 'point', rate: 0, circles: 2, speed: 0.3, life: 2, c1: '#7dff8a', c2: '#2fd17a', alpha: 0.5, blend: 'add' }),
  ])),
  tpl('Spectacle laser', () => corps(uni('#000000'), { trail: 0.3, vig: 0.4, flash: 0.15 }, [
    c('laser', { n: 10, spread: 90, swing: 30, speed: 0.6, len: 1.4, y: 0.02, cmode: 'rainbow', span: 0.8, glow: 0.8, blend: 'add' }),
    c('smoke', { src: 'bottom', rate: 0.3, size: 0.25, rise: 0.08, c1: '#36d6ff', c2: '#ff2bd6', alpha: 0.35 }),
  ])),
  tpl('Studio vintage', () => corps(grad('#1f1607', '#0a0703'), { vig: 0.55, grain: 0.25 }, [
    c('vu', { mode: 'pair', size: 0.42, c1: '#f2a641', c2: '#ffe3a3', glow: 0.2 }),
    c('glow', { r: 0.8, str: 0.25, c1: '#ffcf5c', c2: '#000000' }),
  ])),

  // ---- music and harmony ----
  tpl('Cercle des quintes', () => corps(radial('#140c1c', '#000000'), { trail: 0.25, vig: 0.4 }, [
    c('harmony', { order: 'fifths', rays: true, cmode: 'rainbow', span: 1, glow: 0.4 }),
    c('ring', { style: 'dots', n: 120, r: 0.4, len: 0.06, cmode: 'rainbow', span: 1, alpha: 0.4, blend: 'add' }),
  ])),
  tpl('Sable qui chante', () => corps(uni('#0a0703'), { vig: 0.5 }, [
    c('sand', { fig: 'note', grains: 8000, c1: '#ffe3a3', c2: '#f2a641' }),
  ])),
  tpl('Couleur des notes', () => corps(uni('#05050a'), { trail: 0.35, vig: 0.4 }, [
    c('text', { src: 'note', size: 0.1, y: 0.18, c1: '#ffffff', c2: '#ffffff', cmode: 'one', grow: 0.05 }),
    c('pulse', { r: 0.1, grow: 0.5, c1: '#ffffff', c2: '#ff3d7f', glow: 0.5, blend: 'add' }, { hue: m('note', 1) }),
    c('glow', { r: 0.8, str: 0.6, c1: '#ff3d7f', c2: '#000000' }, { hue: m('note', 1) }),
  ])),
  tpl('Largeur stéréo', () => corps(radial('#06111a', '#000000'), { trail: 0.55, vig: 0.45 }, [
    c('stereo', { size: 0.62, thick: 1.6, c1: '#9fe8ff', c2: '#ffffff', glow: 0.7, blend: 'add' }),
    c('rings', { style: 'arc', n: 7, r0: 0.14, r: 0.47, thick: 1.6, react: 0.6, arcSpin: 0.15, c1: '#36d6ff', c2: '#b9f3ff', alpha: 0.45, blend: 'add' },
      { scale: m('width', 0.35), ox: m('pan', 0.2) }),
    c('glow', { r: 0.4, str: 0.35, c1: '#1aa6c9', c2: '#000000', blend: 'add' }, { ox: m('pan', 0.3), alpha: m('width', 0.6) }),
  ])),

  // ---- for the stream ----
  tpl('Titre pour le stream', () => corps(grad('#07070c', '#141022'), { trail: 0.2, vig: 0.4 }, [
    c('text', { src: 'title', size: 0.1, y: 0.56, spacing: 0.08, c1: '#ffffff', c2: '#ffd9a0', glow: 0.4, grow: 0.08 }),
    c('curve', { h: 0.25, y: 0.02, mirror: true, c1: '#8a6bff', c2: '#36d6ff', alpha: 0.7, glow: 0.3 }),
    c('particles', { src: 'all', rate: 0.2, size: 0.003, speed: 0.05, life: 4, c1: '#ffffff', c2: '#bfe7ff', alpha: 0.5, blend: 'add' }),
  ])),
  tpl('Tonalité et tempo', () => corps(grad('#07070c', '#141022'), { vig: 0.4 }, [
    c('text', { src: 'title', size: 0.08, y: 0.6, c1: '#ffffff', c2: '#ffd9a0', glow: 0.3, grow: 0.05 }),
    c('text', { src: 'key', size: 0.045, x: 0.485, y: 0.45, align: 'right', font: 'label', upper: false, bold: false, grow: 0, cmode: 'one', c1: '#c9c3d9' }),
    c('text', { src: 'bpm', size: 0.045, x: 0.515, y: 0.45, align: 'left', font: 'mono', upper: false, bold: false, grow: 0.1, cmode: 'one', c1: '#f2a641' }),
    c('bars', { pos: 'bottom', h: 0.28, n: 72, mirror: true, c1: '#f2a641', c2: '#ff3d7f', alpha: 0.85, glow: 0.35 }),
  ])),
  tpl('Titre en poussière d’étoiles', () => corps(radial('#0f1a2c', '#000000'), { trail: 0.3, vig: 0.45 }, [
    c('ptext', { src: 'title', size: 0.12, gap: 2.2, dot: 1.6, explode: 0.3, jitter: 0.3, c1: '#ffffff', c2: '#bfe7ff', glow: 0.4, blend: 'add' }),
    c('stars', { n: 300, speed: 0.1, boost: 1, streak: 0.5, c1: '#ffffff', c2: '#d0c4ff', alpha: 0.6, blend: 'add' }),
    c('glow', { r: 0.6, str: 0.3, c1: '#7fb8ff', c2: '#000000', band: 'bass' }),
  ])),
  tpl('La fête', () => corps(grad('#120024', '#2a0a4a'), { flash: 0.25, camZoom: 0.15, vig: 0.3 }, [
    c('confetti', { src: 'canons', n: 80, rate: 0.05 }),
    c('laser', { n: 8, spread: 80, swing: 35, speed: 0.8, y: 0.02, cmode: 'rainbow', glow: 0.6, alpha: 0.7, blend: 'add' }),
    c('bars', { n: 48, pos: 'bottom', h: 0.35, round: true, cmode: 'rainbow', alpha: 0.8, glow: 0.3 }),
    c('glow', { band: 'bass', r: 0.8, str: 0.4, c1: '#ff71ce', c2: '#000000' }),
  ])),

  // ---- to end with ----
  tpl(TPL_VIDE, () => corps(grad('#06080d', '#0e1524'), {}, [])),
];

/** The menu's groups, in order, with their templates' labels in order. */
const GROUPES: readonly { lab: string; labels: readonly string[] }[] = [
  { lab: 'Pour commencer', labels: ['Cercle pulsé', 'Barres néon', 'Onde et étincelles', 'Kaléidoscope', 'Crêtes', 'Cascade', 'Respiration'] },
  {
    lab: 'Ambiances',
    labels: [
      'Aurore boréale',
      'Aurore et étoiles filantes',
      'Fumée colorée',
      'Feu de camp',
      'Océan la nuit',
      'Ville la nuit',
      'Lampe à lave',
      'Arbre de vie',
      'Pluie de cœurs',
      'Orage',
      'Code qui tombe',
    ],
  },
  {
    lab: 'Cosmos et 3D',
    labels: [
      'Tunnel infini',
      'Hyperespace',
      'Trou noir',
      'Singularité en kaléidoscope',
      'Galaxie',
      'Géométrie sacrée',
      'Hypercube',
      'Planète sonore',
      'Spirale hypnotique',
    ],
  },
  {
    lab: 'Graphique',
    labels: ['Synthwave', 'Fantômes', 'Spectre en 3D', 'Miroir liquide', 'Glitch', 'Courants', 'Vitrail', 'Sonar', 'Spectacle laser', 'Studio vintage'],
  },
  { lab: 'Musique et harmonie', labels: ['Cercle des quintes', 'Sable qui chante', 'Couleur des notes', 'Largeur stéréo'] },
  { lab: 'Pour le stream', labels: ['Titre pour le stream', 'Tonalité et tempo', 'Titre en poussière d’étoiles', 'La fête'] },
];

/** The template menu's groups (French headings), the last holding the empty template and every template no other group lists. */
export const TPL_CAT: readonly { lab: string; templates: readonly Template[] }[] = (() => {
  const parLabel = new Map(CV_TPL.map((t) => [t.label, t]));
  const listes = new Set(GROUPES.flatMap((g) => g.labels));
  const groupes = GROUPES.map((g) => ({ lab: g.lab, templates: g.labels.map((l) => parLabel.get(l)).filter((t): t is Template => !!t) }));
  const reste = CV_TPL.filter((t) => t.label !== TPL_VIDE && !listes.has(t.label));
  return [...groupes, { lab: 'Pour finir', templates: [parLabel.get(TPL_VIDE)!, ...reste] }];
})();

/** The French labels of the templates and the groups, for the label tables. */
export const LABELS_MODELES: readonly string[] = [...CV_TPL.map((t) => t.label), ...TPL_CAT.map((g) => g.lab)];

/**
 * What a new creation is made from: a fresh build of `t`, named by its label in the interface
 * language (`traduire`), or `mine` ("Ma visualisation") for the empty template.
 */
export function modeleDe(t: Template, traduire: (label: string) => string, mine: string): Modele {
  return { nom: t.label === TPL_VIDE ? mine : traduire(t.label), ...t.maker() };
}
