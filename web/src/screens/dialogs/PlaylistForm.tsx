// Adding or editing a playlist: the kind cards, then the fields of the kind.
import { useState } from 'react';
import { Eye, EyeOff, Loader2 } from 'lucide-react';
import { openDialog } from '../../api';
import type { Playlist } from '../../api/types';
import { canPickLocalFiles } from '../../api/platform';
import { ModalWindow } from './ModalWindow';
import { xtreamLinkOf, type PlaylistFields, type SourceKind } from './playlistRequest';
import { usePlaylistForm } from './usePlaylistForm';

const KIND_CARDS: Array<{ kind: SourceKind; title: string; text: string }> = [
  { kind: 'xtream', title: 'Xtream Codes', text: 'URL du serveur, identifiant et mot de passe. Chaînes, films, séries et EPG.' },
  { kind: 'm3u', title: 'Liste M3U', text: 'URL ou fichier .m3u / .m3u8, avec EPG XMLTV optionnel.' },
  { kind: 'stalker', title: 'Portail Stalker / MAG', text: 'Adresse du portail et adresse MAC.' },
];

interface Props {
  onClose: () => void;
  kind?: SourceKind | null;
  playlist?: Playlist | null;
}

export function PlaylistFormDialog({ onClose, kind: initialKind = null, playlist = null }: Props) {
  const f = usePlaylistForm(playlist, initialKind, onClose);
  const [showPass, setShowPass] = useState(false);
  const editing = playlist !== null;

  const input = (key: keyof PlaylistFields, label: string, placeholder = '', extra: Record<string, unknown> = {}) => (
    <label className="form-field">
      <span>{label}</span>
      <input
        value={f.fields[key]}
        placeholder={placeholder}
        onChange={(e) => f.set(key, e.target.value)}
        {...extra}
      />
    </label>
  );

  const browse = async () => {
    const path = await openDialog({ multiple: false, filters: [{ name: 'Listes M3U', extensions: ['m3u', 'm3u8', 'txt'] }] });
    if (typeof path === 'string') f.set('m3uPath', path);
  };

  const footer = f.kind ? (
    <>
      {!editing && (
        <button className="btn" disabled={f.busy} onClick={f.back}>
          Retour
        </button>
      )}
      <button className="btn" disabled={f.busy} onClick={() => void f.test()}>
        {f.busy && <Loader2 size={14} className="spin" />} Vérifier la connexion
      </button>
      <button className="btn btn-primary" disabled={f.busy} onClick={() => void f.submit()}>
        {editing ? 'Enregistrer' : 'Ajouter'}
      </button>
    </>
  ) : undefined;

  return (
    <ModalWindow
      screen="playlist-form"
      size="md"
      title={editing ? 'Modifier la connexion' : 'Ajouter une liste de lecture'}
      subtitle={editing ? `${playlist.name} · l'adresse, le compte et le nom peuvent changer` : 'Xtream Codes, liste M3U, portail Stalker'}
      onClose={onClose}
      footer={footer}
    >
      {!f.kind ? (
        <div className="kind-cards">
          {KIND_CARDS.map((c) => (
            <button key={c.kind} className="card" data-kind={c.kind} onClick={() => f.setKind(c.kind)}>
              <strong>{c.title}</strong>
              <span>{c.text}</span>
            </button>
          ))}
        </div>
      ) : (
        <form className="playlist-form" data-kind={f.kind} onSubmit={(e) => e.preventDefault()}>
          {input('name', 'Nom de la liste', 'Mon abonnement', { autoFocus: true })}
          {f.kind === 'xtream' && (
            <>
              {input('server', 'URL du serveur', "http://exemple.com:8080 (ou collez l'URL get.php complète)")}
              <div className="form-row">
                {input('user', "Nom d'utilisateur")}
                <label className="form-field">
                  <span>Mot de passe</span>
                  <div className="password-box">
                    <input type={showPass ? 'text' : 'password'} value={f.fields.pass} onChange={(e) => f.set('pass', e.target.value)} />
                    <button
                      type="button"
                      className="icon-btn"
                      title={showPass ? 'Masquer le mot de passe' : 'Afficher le mot de passe'}
                      aria-label={showPass ? 'Masquer le mot de passe' : 'Afficher le mot de passe'}
                      onClick={() => setShowPass(!showPass)}
                    >
                      {showPass ? <EyeOff size={16} /> : <Eye size={16} />}
                    </button>
                  </div>
                </label>
              </div>
            </>
          )}
          {f.kind === 'm3u' && (
            <>
              {input('m3uUrl', 'URL de la liste', 'http://…/playlist.m3u')}
              {xtreamLinkOf(f.fields.m3uUrl) && (
                <p className="form-note">Lien Xtream détecté : la liste sera ajoutée en Xtream, avec les bouquets dans l'ordre du serveur.</p>
              )}
              {canPickLocalFiles() && (
                <div className="form-field">
                  <span>ou fichier local (reste sur cet ordinateur, jamais envoyé)</span>
                  <div className="form-row">
                    <input aria-label="Fichier local" value={f.fields.m3uPath} onChange={(e) => f.set('m3uPath', e.target.value)} />
                    <button type="button" className="btn" onClick={() => void browse()}>
                      Parcourir
                    </button>
                  </div>
                </div>
              )}
              {input('epgUrl', 'URL EPG (XMLTV, optionnel)', 'http://…/guide.xml ou .xml.gz')}
            </>
          )}
          {f.kind === 'stalker' && (
            <>
              {input('server', 'URL du portail', 'http://portail.exemple.com/c/')}
              <div className="form-field">
                <span>Adresse MAC de cet appareil</span>
                <output className="mac-box">{f.macAddress ?? '—'}</output>
                <p className="form-note">
                  Comme une box MAG, cet appareil a une adresse MAC fixe. Communiquez-la à votre fournisseur pour qu'il l'enregistre sur son portail ; elle ne change jamais, même après réinstallation.
                </p>
              </div>
            </>
          )}
          {input('userAgent', 'User-Agent personnalisé (optionnel)', 'Laisser vide pour la valeur par défaut')}
          {f.result && (
            <p className={`test-result ${f.result.startsWith('Échec') ? 'danger' : 'success'}`} data-testid="test-result">
              {f.result}
            </p>
          )}
        </form>
      )}
    </ModalWindow>
  );
}
