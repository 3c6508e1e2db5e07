// Texts of the About section and dialog, in the six languages.
// The French table gives the keys: a key missing from another table is a type error.

import type { Texte } from '../cadre/commun/index.ts';

const fr = {
  'ab.h': 'À propos',
  'ab.open': 'À propos d’Ulma',
  'ab.open.t': 'Version, auteur, licences des polices et des bibliothèques',
  'ab.close': 'Fermer',
  'ab.version': 'Version {v}',
  'ab.fonts': 'Polices',
  'ab.libs': 'Bibliothèques',
  'ab.libs.n': '{n} bibliothèques libres, chacune sous sa licence, au choix quand il y en a plusieurs.',
  'ab.webview': 'Affichage par WebKitGTK, bibliothèque du système fournie par Debian.',
  'ab.sons': 'Sons',
};

type Table = Record<keyof typeof fr, Texte>;

const en: Table = {
  'ab.h': 'About',
  'ab.open': 'About Ulma',
  'ab.open.t': 'Version, author, licences of the fonts and libraries',
  'ab.close': 'Close',
  'ab.version': 'Version {v}',
  'ab.fonts': 'Fonts',
  'ab.libs': 'Libraries',
  'ab.libs.n': '{n} open-source libraries, each under its licence, your choice where there are several.',
  'ab.webview': 'Display by WebKitGTK, a system library provided by Debian.',
  'ab.sons': 'Sounds',
};

const de: Table = {
  'ab.h': 'Über',
  'ab.open': 'Über Ulma',
  'ab.open.t': 'Version, Autor, Lizenzen der Schriften und Bibliotheken',
  'ab.close': 'Schließen',
  'ab.version': 'Version {v}',
  'ab.fonts': 'Schriften',
  'ab.libs': 'Bibliotheken',
  'ab.libs.n': '{n} freie Bibliotheken, jede unter ihrer Lizenz, nach Wahl, wo es mehrere gibt.',
  'ab.webview': 'Anzeige durch WebKitGTK, eine von Debian bereitgestellte Systembibliothek.',
  'ab.sons': 'Klänge',
};

const es: Table = {
  'ab.h': 'Acerca de',
  'ab.open': 'Acerca de Ulma',
  'ab.open.t': 'Versión, autor, licencias de las fuentes y bibliotecas',
  'ab.close': 'Cerrar',
  'ab.version': 'Versión {v}',
  'ab.fonts': 'Fuentes',
  'ab.libs': 'Bibliotecas',
  'ab.libs.n': '{n} bibliotecas libres, cada una con su licencia, a elegir cuando hay varias.',
  'ab.webview': 'Visualización con WebKitGTK, biblioteca del sistema proporcionada por Debian.',
  'ab.sons': 'Sonidos',
};

const ptBR: Table = {
  'ab.h': 'Sobre',
  'ab.open': 'Sobre o Ulma',
  'ab.open.t': 'Versão, autor, licenças das fontes e bibliotecas',
  'ab.close': 'Fechar',
  'ab.version': 'Versão {v}',
  'ab.fonts': 'Fontes',
  'ab.libs': 'Bibliotecas',
  'ab.libs.n': '{n} bibliotecas livres, cada uma sob sua licença, à escolha quando há várias.',
  'ab.webview': 'Exibição pelo WebKitGTK, biblioteca do sistema fornecida pelo Debian.',
  'ab.sons': 'Sons',
};

const ja: Table = {
  'ab.h': 'Ulma について',
  'ab.open': 'Ulma について',
  'ab.open.t': 'バージョン、作者、フォントとライブラリのライセンス',
  'ab.close': '閉じる',
  'ab.version': 'バージョン {v}',
  'ab.fonts': 'フォント',
  'ab.libs': 'ライブラリ',
  'ab.libs.n': '{n} 個のオープンソースライブラリ。それぞれのライセンスに従い、複数ある場合は選択可能です。',
  'ab.webview': '表示には Debian が提供するシステムライブラリ WebKitGTK を使用しています。',
  'ab.sons': 'サウンド',
};

export const TEXTES_APROPOS: Record<string, Record<string, Texte>> = { fr, en, de, es, 'pt-BR': ptBR, ja };
