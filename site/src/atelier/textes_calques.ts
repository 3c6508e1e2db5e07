// The Atelier's layer list, the preview's toolbar and overlays, the drawing
// mode, moving a layer on the preview, the creations list's menu and the help
// bubble, in the six languages: one row per key (French, English, German,
// Spanish, Brazilian Portuguese, Japanese).

import type { Texte } from '../cadre/commun/index.ts';

// prettier-ignore
const LIGNES = [
  ['cl.add', 'Ajouter', 'Add', 'Hinzufügen', 'Añadir', 'Adicionar', '追加'],
  ['cl.add.t', 'Ajouter un calque (devant les autres)', 'Add a layer (in front of the others)', 'Eine Ebene hinzufügen (vor den anderen)', 'Añadir una capa (delante de las demás)', 'Adicionar uma camada (na frente das outras)', 'レイヤーを追加（いちばん手前）'],
  ['cl.list', 'Calques (le premier est devant)', 'Layers (the first is in front)', 'Ebenen (die erste liegt vorne)', 'Capas (la primera está delante)', 'Camadas (a primeira fica na frente)', 'レイヤー（先頭が手前）'],
  ['cl.bg', 'Fond et effets', 'Background and effects', 'Hintergrund und Effekte', 'Fondo y efectos', 'Fundo e efeitos', '背景とエフェクト'],
  ['cl.grip.t', 'Glisser pour changer l’ordre (le premier est devant) · flèches ↑ ↓ au clavier', 'Drag to change the order (the first is in front) · ↑ ↓ arrow keys', 'Ziehen, um die Reihenfolge zu ändern (die erste liegt vorne) · Pfeiltasten ↑ ↓', 'Arrastrar para cambiar el orden (la primera está delante) · flechas ↑ ↓ del teclado', 'Arraste para mudar a ordem (a primeira fica na frente) · setas ↑ ↓ do teclado', 'ドラッグで順序を変更（先頭が手前）· キーボードの ↑ ↓'],
  ['cl.eye.hide', 'Masquer ce calque · Alt + clic : solo', 'Hide this layer · Alt + click: solo', 'Diese Ebene ausblenden · Alt + Klick: Solo', 'Ocultar esta capa · Alt + clic: solo', 'Ocultar esta camada · Alt + clique: solo', 'このレイヤーを隠す · Alt + クリック：ソロ'],
  ['cl.eye.show', 'Afficher ce calque · Alt + clic : solo', 'Show this layer · Alt + click: solo', 'Diese Ebene einblenden · Alt + Klick: Solo', 'Mostrar esta capa · Alt + clic: solo', 'Mostrar esta camada · Alt + clique: solo', 'このレイヤーを表示 · Alt + クリック：ソロ'],
  ['cl.dup.t', 'Dupliquer ce calque (Ctrl + D)', 'Duplicate this layer (Ctrl + D)', 'Diese Ebene duplizieren (Strg + D)', 'Duplicar esta capa (Ctrl + D)', 'Duplicar esta camada (Ctrl + D)', 'このレイヤーを複製（Ctrl + D）'],
  ['cl.del.t', 'Supprimer ce calque (Suppr · Ctrl + Z pour annuler)', 'Delete this layer (Delete · Ctrl + Z to undo)', 'Diese Ebene löschen (Entf · Strg + Z zum Rückgängigmachen)', 'Eliminar esta capa (Supr · Ctrl + Z para deshacer)', 'Excluir esta camada (Delete · Ctrl + Z para desfazer)', 'このレイヤーを削除（Delete · Ctrl + Z で元に戻す）'],
  ['cl.row.t', 'Glisser pour changer l’ordre · double-clic : renommer · clic droit : plus de choix', 'Drag to change the order · double-click: rename · right-click: more choices', 'Ziehen, um die Reihenfolge zu ändern · Doppelklick: umbenennen · Rechtsklick: mehr', 'Arrastrar para cambiar el orden · doble clic: renombrar · clic derecho: más opciones', 'Arraste para mudar a ordem · clique duplo: renomear · clique direito: mais opções', 'ドラッグで順序を変更 · ダブルクリック：名前の変更 · 右クリック：その他'],
  ['cl.st.solo', 'Solo : seul « {name} » s’affiche (Alt + clic sur l’œil pour en sortir).', 'Solo: only “{name}” shows (Alt + click on the eye to leave it).', 'Solo: nur „{name}“ wird angezeigt (Alt + Klick auf das Auge zum Beenden).', 'Solo: solo se muestra «{name}» (Alt + clic en el ojo para salir).', 'Solo: só “{name}” aparece (Alt + clique no olho para sair).', 'ソロ：「{name}」だけを表示（目を Alt + クリックで解除）。'],
  ['cl.st.soloOff', 'Tous les calques s’affichent de nouveau.', 'Every layer shows again.', 'Alle Ebenen werden wieder angezeigt.', 'Todas las capas se muestran de nuevo.', 'Todas as camadas aparecem de novo.', 'すべてのレイヤーを再び表示します。'],
  ['cl.st.copied', '« {name} » copié (Ctrl + V pour le coller, ici ou dans une autre création).', '“{name}” copied (Ctrl + V to paste it, here or in another creation).', '„{name}“ kopiert (Strg + V zum Einfügen, hier oder in einer anderen Kreation).', '«{name}» copiada (Ctrl + V para pegarla, aquí o en otra creación).', '“{name}” copiada (Ctrl + V para colar, aqui ou em outra criação).', '「{name}」をコピーしました（Ctrl + V でここか別の作品に貼り付け）。'],
  ['cl.st.pasted', '« {name} » collé.', '“{name}” pasted.', '„{name}“ eingefügt.', '«{name}» pegada.', '“{name}” colada.', '「{name}」を貼り付けました。'],
  ['cl.st.del', '« {name} » supprimé (Ctrl + Z pour annuler).', '“{name}” deleted (Ctrl + Z to undo).', '„{name}“ gelöscht (Strg + Z zum Rückgängigmachen).', '«{name}» eliminada (Ctrl + Z para deshacer).', '“{name}” excluída (Ctrl + Z para desfazer).', '「{name}」を削除しました（Ctrl + Z で元に戻す）。'],
  ['cl.st.addFront', 'Calque ajouté devant les autres : {name}.', 'Layer added in front of the others: {name}.', 'Ebene vor den anderen hinzugefügt: {name}.', 'Capa añadida delante de las demás: {name}.', 'Camada adicionada na frente das outras: {name}.', 'いちばん手前にレイヤーを追加：{name}。'],
  ['cl.st.add', 'Calque ajouté : {name}.', 'Layer added: {name}.', 'Ebene hinzugefügt: {name}.', 'Capa añadida: {name}.', 'Camada adicionada: {name}.', 'レイヤーを追加：{name}。'],
  ['cl.st.shown', '« {name} » affiché (touche H).', '“{name}” shown (H key).', '„{name}“ eingeblendet (Taste H).', '«{name}» visible (tecla H).', '“{name}” visível (tecla H).', '「{name}」を表示（H キー）。'],
  ['cl.st.hidden', '« {name} » masqué (touche H).', '“{name}” hidden (H key).', '„{name}“ ausgeblendet (Taste H).', '«{name}» oculta (tecla H).', '“{name}” oculta (tecla H).', '「{name}」を非表示（H キー）。'],
  ['cl.st.order', 'Ordre des calques inchangé.', 'Layer order unchanged.', 'Reihenfolge der Ebenen unverändert.', 'Orden de las capas sin cambios.', 'Ordem das camadas inalterada.', 'レイヤーの順序は変わりません。'],
  ['cl.m.rename', 'Renommer', 'Rename', 'Umbenennen', 'Renombrar', 'Renomear', '名前の変更'],
  ['cl.m.dup', 'Dupliquer', 'Duplicate', 'Duplizieren', 'Duplicar', 'Duplicar', '複製'],
  ['cl.m.copy', 'Copier', 'Copy', 'Kopieren', 'Copiar', 'Copiar', 'コピー'],
  ['cl.m.paste', 'Coller « {name} » ici', 'Paste “{name}” here', '„{name}“ hier einfügen', 'Pegar «{name}» aquí', 'Colar “{name}” aqui', '「{name}」をここに貼り付け'],
  ['cl.m.solo', 'Solo (lui seul visible)', 'Solo (only this one visible)', 'Solo (nur diese sichtbar)', 'Solo (solo esta visible)', 'Solo (só esta visível)', 'ソロ（これだけ表示）'],
  ['cl.m.soloOff', 'Sortir du solo', 'Leave solo', 'Solo beenden', 'Salir del solo', 'Sair do solo', 'ソロを解除'],
  ['cl.m.random', 'Réglages au hasard', 'Random settings', 'Zufällige Einstellungen', 'Ajustes al azar', 'Ajustes aleatórios', 'ランダムな設定'],
  ['cl.m.addH', 'Ajouter juste devant', 'Add just in front', 'Direkt davor hinzufügen', 'Añadir justo delante', 'Adicionar logo na frente', 'すぐ手前に追加'],
  ['cl.m.other', 'Un autre calque…', 'Another layer…', 'Eine andere Ebene…', 'Otra capa…', 'Outra camada…', '別のレイヤー…'],
  ['cl.m.del', 'Supprimer', 'Delete', 'Löschen', 'Eliminar', 'Excluir', '削除'],
  ['cl.search', 'Chercher un calque (flammes, 3D, texte…)', 'Find a layer (flames, 3D, text…)', 'Ebene suchen (Flammen, 3D, Text…)', 'Buscar una capa (llamas, 3D, texto…)', 'Procurar uma camada (chamas, 3D, texto…)', 'レイヤーを検索（炎、3D、テキスト…）'],
  ['cr.item.t', 'Double-clic : renommer · clic droit : plus de choix', 'Double-click: rename · right-click: more choices', 'Doppelklick: umbenennen · Rechtsklick: mehr', 'Doble clic: renombrar · clic derecho: más opciones', 'Clique duplo: renomear · clique direito: mais opções', 'ダブルクリック：名前の変更 · 右クリック：その他'],
  ['cr.m.rename', 'Renommer', 'Rename', 'Umbenennen', 'Renombrar', 'Renomear', '名前の変更'],
  ['cr.m.dup', 'Dupliquer', 'Duplicate', 'Duplizieren', 'Duplicar', 'Duplicar', '複製'],
  ['cr.m.share', 'Partager (copier le code)', 'Share (copy the code)', 'Teilen (Code kopieren)', 'Compartir (copiar el código)', 'Compartilhar (copiar o código)', '共有（コードをコピー）'],
  ['cr.m.use', 'Utiliser dans le lecteur', 'Use in the player', 'Im Player verwenden', 'Usar en el reproductor', 'Usar no player', 'プレーヤーで使う'],
  ['cr.m.del', 'Supprimer', 'Delete', 'Löschen', 'Eliminar', 'Excluir', '削除'],
  ['cb.name.t', 'Nom de la création (cliquer pour renommer)', 'Name of the creation (click to rename)', 'Name der Kreation (klicken zum Umbenennen)', 'Nombre de la creación (clic para renombrar)', 'Nome da criação (clique para renomear)', '作品名（クリックで名前を変更）'],
  ['cb.pal', 'Palettes', 'Palettes', 'Paletten', 'Paletas', 'Paletas', 'パレット'],
  ['cb.var', 'Une variante', 'A variant', 'Eine Variante', 'Una variante', 'Uma variante', 'バリエーション'],
  ['cb.undo', 'Annuler (Ctrl + Z)', 'Undo (Ctrl + Z)', 'Rückgängig (Strg + Z)', 'Deshacer (Ctrl + Z)', 'Desfazer (Ctrl + Z)', '元に戻す（Ctrl + Z）'],
  ['cb.redo', 'Rétablir (Ctrl + Y)', 'Redo (Ctrl + Y)', 'Wiederholen (Strg + Y)', 'Rehacer (Ctrl + Y)', 'Refazer (Ctrl + Y)', 'やり直す（Ctrl + Y）'],
  ['cb.fmt', 'Format de l’aperçu', 'Preview format', 'Format der Vorschau', 'Formato de la vista previa', 'Formato da pré-visualização', 'プレビューの形'],
  ['cb.fmt.t', 'Format de l’aperçu : composer pour le plein écran, la bande du lecteur, le téléphone…', 'Preview format: compose for full screen, the player’s band, the phone…', 'Format der Vorschau: für Vollbild, das Band des Players, das Telefon gestalten…', 'Formato de la vista previa: componer para pantalla completa, la banda del reproductor, el teléfono…', 'Formato da pré-visualização: compor para tela cheia, a faixa do player, o celular…', 'プレビューの形：全画面、プレーヤーの帯、スマートフォン向けに構成…'],
  ['cb.big', 'Voir en grand (mode scène, Échap pour revenir ici)', 'View large (stage mode, Escape to come back here)', 'Groß ansehen (Bühnenmodus, Esc für die Rückkehr)', 'Ver en grande (modo escena, Esc para volver aquí)', 'Ver em tamanho grande (modo palco, Esc para voltar aqui)', '大きく表示（ステージモード、Esc でここに戻る）'],
  ['cb.help', 'Astuces', 'Tips', 'Tipps', 'Trucos', 'Dicas', 'ヒント'],
  ['cb.use', 'Utiliser dans le lecteur', 'Use in the player', 'Im Player verwenden', 'Usar en el reproductor', 'Usar no player', 'プレーヤーで使う'],
  ['cb.use.t', 'Afficher cette création dans le lecteur (elle reste aussi dans le choix des visualisations)', 'Show this creation in the player (it also stays among the visualisations)', 'Diese Kreation im Player zeigen (sie bleibt auch in der Auswahl der Visualisierungen)', 'Mostrar esta creación en el reproductor (también sigue en la lista de visualizaciones)', 'Mostrar esta criação no player (ela também continua na escolha de visualizações)', 'この作品をプレーヤーに表示（ビジュアライザーの一覧にも残ります）'],
  ['cb.draw', 'Mode dessin · tracez sur l’aperçu · Ctrl + Z retire le dernier trait · Échap pour finir', 'Drawing mode · draw on the preview · Ctrl + Z removes the last stroke · Escape to finish', 'Zeichenmodus · auf der Vorschau zeichnen · Strg + Z entfernt den letzten Strich · Esc zum Beenden', 'Modo dibujo · dibuje en la vista previa · Ctrl + Z quita el último trazo · Esc para terminar', 'Modo desenho · desenhe na pré-visualização · Ctrl + Z tira o último traço · Esc para terminar', '描画モード · プレビューに描く · Ctrl + Z で最後の線を削除 · Esc で終了'],
  ['cb.hit.t', 'S’allume à chaque coup détecté (réglage « Sensibilité aux coups » dans Fond et effets) · tempo estimé', 'Lights up at every detected hit (setting “Hit sensitivity” in Background and effects) · estimated tempo', 'Leuchtet bei jedem erkannten Schlag (Einstellung „Schlagempfindlichkeit“ unter Hintergrund und Effekte) · geschätztes Tempo', 'Se enciende con cada golpe detectado (ajuste «Sensibilidad a los golpes» en Fondo y efectos) · tempo estimado', 'Acende a cada batida detectada (ajuste “Sensibilidade às batidas” em Fundo e efeitos) · andamento estimado', '検出した打撃ごとに点灯（「背景とエフェクト」の「打撃の感度」）· 推定テンポ'],
  ['cb.demo', 'Signal de démonstration · lancez un morceau pour voir votre musique', 'Demonstration signal · play a track to see your music', 'Vorführsignal · spielen Sie ein Stück ab, um Ihre Musik zu sehen', 'Señal de demostración · reproduzca una pista para ver su música', 'Sinal de demonstração · toque uma faixa para ver a sua música', 'デモ信号 · 曲を再生するとあなたの音楽が見えます'],
  ['cd.st.start', 'Mode dessin : tracez sur l’aperçu. Chaque trait s’annule avec Ctrl + Z. Échap pour finir.', 'Drawing mode: draw on the preview. Each stroke is undone with Ctrl + Z. Escape to finish.', 'Zeichenmodus: auf der Vorschau zeichnen. Jeder Strich wird mit Strg + Z zurückgenommen. Esc zum Beenden.', 'Modo dibujo: dibuje en la vista previa. Cada trazo se deshace con Ctrl + Z. Esc para terminar.', 'Modo desenho: desenhe na pré-visualização. Cada traço se desfaz com Ctrl + Z. Esc para terminar.', '描画モード：プレビューに描いてください。線ごとに Ctrl + Z で取り消せます。Esc で終了。'],
  ['cd.move.t', 'Glisser pour déplacer « {name} » · molette : taille · Maj + molette : rotation', 'Drag to move “{name}” · wheel: size · Shift + wheel: rotation', 'Ziehen, um „{name}“ zu verschieben · Mausrad: Größe · Umschalt + Mausrad: Drehung', 'Arrastrar para mover «{name}» · rueda: tamaño · Mayús + rueda: rotación', 'Arraste para mover “{name}” · roda: tamanho · Shift + roda: rotação', 'ドラッグで「{name}」を移動 · ホイール：大きさ · Shift + ホイール：回転'],
  ['cd.st.moved', 'Calque déplacé (Maj : un axe, Ctrl : crans, molette : taille, Maj + molette : rotation).', 'Layer moved (Shift: one axis, Ctrl: steps, wheel: size, Shift + wheel: rotation).', 'Ebene verschoben (Umschalt: eine Achse, Strg: Raster, Mausrad: Größe, Umschalt + Mausrad: Drehung).', 'Capa movida (Mayús: un eje, Ctrl: pasos, rueda: tamaño, Mayús + rueda: rotación).', 'Camada movida (Shift: um eixo, Ctrl: passos, roda: tamanho, Shift + roda: rotação).', 'レイヤーを移動しました（Shift：1 軸、Ctrl：刻み、ホイール：大きさ、Shift + ホイール：回転）。'],
  ['cd.st.moveCancel', 'Déplacement du calque annulé.', 'Layer move cancelled.', 'Verschieben der Ebene abgebrochen.', 'Movimiento de la capa cancelado.', 'Movimento da camada cancelado.', 'レイヤーの移動を取り消しました。'],
  ['ah.h.fields', 'Les champs de valeur', 'Value fields', 'Die Wertfelder', 'Los campos de valor', 'Os campos de valor', '数値フィールド'],
  ['ah.f1', 'Glisser sur un champ change sa valeur ; Maj : plus finement ; Ctrl : par crans.', 'Drag on a field to change its value; Shift: finer; Ctrl: in steps.', 'Auf einem Feld ziehen ändert den Wert; Umschalt: feiner; Strg: in Stufen.', 'Arrastrar sobre un campo cambia su valor; Mayús: más fino; Ctrl: por pasos.', 'Arrastar num campo muda o valor; Shift: mais fino; Ctrl: em passos.', 'フィールド上のドラッグで値を変更。Shift：細かく、Ctrl：刻みで。'],
  ['ah.f2', 'Un clic pour taper une valeur ou un calcul (49, 100/3, 2*25) ; on peut sortir de la plage du curseur.', 'Click to type a value or a calculation (49, 100/3, 2*25); going beyond the slider’s range is allowed.', 'Klicken, um einen Wert oder eine Rechnung einzutippen (49, 100/3, 2*25); auch über den Reglerbereich hinaus.', 'Un clic para escribir un valor o un cálculo (49, 100/3, 2*25); se puede salir del rango del control.', 'Um clique para digitar um valor ou um cálculo (49, 100/3, 2*25); pode-se sair da faixa do controle.', 'クリックで値や計算式（49、100/3、2*25）を入力。スライダーの範囲外も可。'],
  ['ah.f3', 'Tab : champ suivant ; Entrée : valider ; Échap : annuler.', 'Tab: next field; Enter: accept; Escape: cancel.', 'Tab: nächstes Feld; Eingabe: übernehmen; Esc: abbrechen.', 'Tab: campo siguiente; Intro: validar; Esc: cancelar.', 'Tab: próximo campo; Enter: confirmar; Esc: cancelar.', 'Tab：次のフィールド、Enter：確定、Esc：取り消し。'],
  ['ah.f4', 'Clic droit : la valeur par défaut, ou l’animer avec le son.', 'Right-click: the default value, or animate it with the sound.', 'Rechtsklick: der Standardwert, oder mit dem Klang animieren.', 'Clic derecho: el valor por defecto, o animarlo con el sonido.', 'Clique direito: o valor padrão, ou animá-lo com o som.', '右クリック：既定値に戻す、または音で動かす。'],
  ['ah.f5', 'Le voyant sur l’aperçu s’allume à chaque coup détecté.', 'The light on the preview flashes at every detected hit.', 'Die Leuchte auf der Vorschau blinkt bei jedem erkannten Schlag.', 'El piloto de la vista previa se enciende con cada golpe detectado.', 'A luz na pré-visualização acende a cada batida detectada.', 'プレビューのランプは打撃を検出するたびに点灯します。'],
  ['ah.f6', 'Ctrl + molette sur un champ : le régler cran par cran.', 'Ctrl + wheel on a field: adjust it step by step.', 'Strg + Mausrad auf einem Feld: Stufe für Stufe einstellen.', 'Ctrl + rueda sobre un campo: ajustarlo paso a paso.', 'Ctrl + roda num campo: ajustá-lo passo a passo.', 'フィールド上で Ctrl + ホイール：一刻みずつ調整。'],
  ['ah.f7', 'Retour arrière : revenir à la valeur par défaut.', 'Backspace: back to the default value.', 'Rücktaste: zurück zum Standardwert.', 'Retroceso: volver al valor por defecto.', 'Backspace: voltar ao valor padrão.', 'Backspace：既定値に戻す。'],
  ['ah.h.layers', 'Les calques', 'Layers', 'Die Ebenen', 'Las capas', 'As camadas', 'レイヤー'],
  ['ah.l1', 'Le premier de la liste est devant les autres.', 'The first in the list is in front of the others.', 'Die erste der Liste liegt vor den anderen.', 'La primera de la lista está delante de las demás.', 'A primeira da lista fica na frente das outras.', 'リストの先頭がいちばん手前です。'],
  ['ah.l2', 'La poignée d’une ligne : glisser pour changer l’ordre.', 'A row’s grip: drag to change the order.', 'Der Griff einer Zeile: ziehen, um die Reihenfolge zu ändern.', 'El asa de una fila: arrastrar para cambiar el orden.', 'A alça de uma linha: arraste para mudar a ordem.', '行のつまみ：ドラッグで順序を変更。'],
  ['ah.l3', 'Sur l’aperçu : glisser déplace le calque choisi, la molette change sa taille, Maj + molette le tourne.', 'On the preview: drag to move the chosen layer, the wheel changes its size, Shift + wheel turns it.', 'Auf der Vorschau: Ziehen verschiebt die gewählte Ebene, das Mausrad ändert die Größe, Umschalt + Mausrad dreht sie.', 'En la vista previa: arrastrar mueve la capa elegida, la rueda cambia su tamaño, Mayús + rueda la gira.', 'Na pré-visualização: arrastar move a camada escolhida, a roda muda o tamanho, Shift + roda a gira.', 'プレビュー上：ドラッグで選んだレイヤーを移動、ホイールで大きさ、Shift + ホイールで回転。'],
  ['ah.l4', 'Le dé d’une section : de nouveaux réglages pour elle seule.', 'A section’s dice: new settings for that section alone.', 'Der Würfel eines Abschnitts: neue Einstellungen nur für ihn.', 'El dado de una sección: nuevos ajustes solo para ella.', 'O dado de uma seção: novos ajustes só para ela.', 'セクションのサイコロ：そのセクションだけ新しい設定に。'],
  ['ah.l5', 'Le bouton de format : composer pour le plein écran, la bande du lecteur ou le téléphone.', 'The format button: compose for full screen, the player’s band or the phone.', 'Die Format-Taste: für Vollbild, das Band des Players oder das Telefon gestalten.', 'El botón de formato: componer para pantalla completa, la banda del reproductor o el teléfono.', 'O botão de formato: compor para tela cheia, a faixa do player ou o celular.', '形のボタン：全画面、プレーヤーの帯、スマートフォン向けに構成。'],
  ['ah.l6', 'Double-clic : renommer ; Alt + clic sur l’œil : solo ; H : afficher ou masquer.', 'Double-click: rename; Alt + click on the eye: solo; H: show or hide.', 'Doppelklick: umbenennen; Alt + Klick auf das Auge: Solo; H: ein- oder ausblenden.', 'Doble clic: renombrar; Alt + clic en el ojo: solo; H: mostrar u ocultar.', 'Clique duplo: renomear; Alt + clique no olho: solo; H: mostrar ou ocultar.', 'ダブルクリック：名前の変更、目を Alt + クリック：ソロ、H：表示／非表示。'],
  ['ah.l7', 'Clic droit : plus de choix ; Ctrl + C, Ctrl + V, Ctrl + D, Suppr.', 'Right-click: more choices; Ctrl + C, Ctrl + V, Ctrl + D, Delete.', 'Rechtsklick: mehr; Strg + C, Strg + V, Strg + D, Entf.', 'Clic derecho: más opciones; Ctrl + C, Ctrl + V, Ctrl + D, Supr.', 'Clique direito: mais opções; Ctrl + C, Ctrl + V, Ctrl + D, Delete.', '右クリック：その他、Ctrl + C、Ctrl + V、Ctrl + D、Delete。'],
  ['ah.l8', 'Les mélanges « Masque » et « Découpe » et le calque « Reflet » travaillent avec ce qui est dessous.', 'The blends “Mask” and “Cut-out” and the “Reflection” layer work with what lies below.', 'Die Mischungen „Maske“ und „Ausschnitt“ und die Ebene „Spiegelung“ arbeiten mit dem, was darunter liegt.', 'Las mezclas «Máscara» y «Recorte» y la capa «Reflejo» trabajan con lo que hay debajo.', 'As mesclas “Máscara” e “Recorte” e a camada “Reflexo” trabalham com o que está embaixo.', '合成「マスク」「切り抜き」とレイヤー「反射」は下にあるものを使います。'],
  ['ah.h.creations', 'Les créations', 'Creations', 'Die Kreationen', 'Las creaciones', 'As criações', '作品'],
  ['ah.c1', 'Ctrl + Z annule, Ctrl + Y rétablit.', 'Ctrl + Z undoes, Ctrl + Y redoes.', 'Strg + Z nimmt zurück, Strg + Y stellt wieder her.', 'Ctrl + Z deshace, Ctrl + Y rehace.', 'Ctrl + Z desfaz, Ctrl + Y refaz.', 'Ctrl + Z で元に戻す、Ctrl + Y でやり直す。'],
  ['ah.c2', '« Surprenez-moi » et les dés : partir du hasard.', '“Surprise me” and the dice: start from chance.', '„Überrasch mich“ und die Würfel: vom Zufall ausgehen.', '«Sorpréndeme» y los dados: partir del azar.', '“Surpreenda-me” e os dados: partir do acaso.', '「おまかせ」とサイコロ：偶然から始める。'],
  ['ah.c3', 'Palettes et « Une variante » : d’autres couleurs, une autre version.', 'Palettes and “A variant”: other colours, another version.', 'Paletten und „Eine Variante“: andere Farben, eine andere Fassung.', 'Paletas y «Una variante»: otros colores, otra versión.', 'Paletas e “Uma variante”: outras cores, outra versão.', 'パレットと「バリエーション」：別の色、別の版。'],
  ['ah.c4', 'Copies en série et échos : des spirales et des traînées.', 'Copies in series and echoes: spirals and trails.', 'Kopien in Serie und Echos: Spiralen und Schleppen.', 'Copias en serie y ecos: espirales y estelas.', 'Cópias em série e ecos: espirais e rastros.', '連続コピーとエコー：らせんと残像。'],
  ['ah.c5', 'Le calque « Dessin à main levée » se trace à la souris sur l’aperçu.', 'The “Freehand drawing” layer is drawn with the mouse on the preview.', 'Die Ebene „Freihandzeichnung“ wird mit der Maus auf der Vorschau gezeichnet.', 'La capa «Dibujo a mano alzada» se traza con el ratón en la vista previa.', 'A camada “Desenho à mão livre” é traçada com o mouse na pré-visualização.', '「手描き」レイヤーはプレビュー上にマウスで描きます。'],
  ['ah.c6', 'Le texte peut montrer un mot à chaque coup.', 'The text can show one word per hit.', 'Der Text kann bei jedem Schlag ein Wort zeigen.', 'El texto puede mostrar una palabra por golpe.', 'O texto pode mostrar uma palavra a cada batida.', 'テキストは打撃ごとに 1 語ずつ表示できます。'],
  ['ah.c7', 'Partager copie un code ; « Importer » le colle chez quelqu’un d’autre.', 'Share copies a code; “Import” pastes it at someone else’s.', 'Teilen kopiert einen Code; „Importieren“ fügt ihn bei jemand anderem ein.', 'Compartir copia un código; «Importar» lo pega en otro equipo.', 'Compartilhar copia um código; “Importar” o cola em outro lugar.', '共有でコードをコピー、「インポート」で別の人が貼り付け。'],
] as const;

type CleCalques = (typeof LIGNES)[number][0];

declare module '../cadre/commun/langues.ts' {
  interface Textes extends Record<CleCalques, true> {}
}

const LANGUES = ['fr', 'en', 'de', 'es', 'pt-BR', 'ja'] as const;
export const TEXTES_CALQUES: Record<string, Record<string, Texte>> = Object.fromEntries(
  LANGUES.map((code, i) => [code, Object.fromEntries(LIGNES.map((r) => [r[0], r[i + 1]!]))]),
);

/** The labels the layer list writes as tags (French, translated through the label table). */
// prettier-ignore
const LABELS = [
  ['Tout', 'All', 'Alles', 'Todo', 'Tudo', 'すべて'],
  ['Sub-basses', 'Sub-bass', 'Subbass', 'Subgraves', 'Subgraves', 'サブベース'],
  ['Graves', 'Bass', 'Bässe', 'Graves', 'Graves', '低音'],
  ['Médiums', 'Mids', 'Mitten', 'Medios', 'Médios', '中音'],
  ['Voix', 'Voice', 'Stimme', 'Voz', 'Voz', '声'],
  ['Aigus', 'Highs', 'Höhen', 'Agudos', 'Agudos', '高音'],
  ['Air', 'Air', 'Luft', 'Aire', 'Ar', '空気感'],
  ['série', 'series', 'Serie', 'serie', 'série', '連続'],
  ['échos', 'echoes', 'Echos', 'ecos', 'ecos', 'エコー'],
  ['animé', 'animated', 'animiert', 'animada', 'animada', 'アニメ'],
] as const;

export const LABELS_LISTE_CALQUES: Record<string, { lab: Record<string, string> }> = Object.fromEntries(
  (['en', 'de', 'es', 'pt-BR', 'ja'] as const).map((code, i) => [code, { lab: Object.fromEntries(LABELS.map((r) => [r[0], r[i + 1]!])) }]),
);
