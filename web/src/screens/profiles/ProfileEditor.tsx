// The editor of one profile (or a new one): name, kids flag, PIN, deletion
// and the avatar.
import { KeyRound, Trash2 } from 'lucide-react';
import { PROFILE_AVATARS, PROFILE_NAME_MAX } from '../../components/avatars/avatars';
import { ProfileAvatar } from '../../components/avatars/ProfileAvatar';
import { translate, translateWith } from '../../i18n';
import { hasPin, MAIN_PROFILE_ID, type EditedProfile, type ProfileScreenState } from './useProfileScreen';

export function ProfileEditor({ s, editor }: { s: ProfileScreenState; editor: EditedProfile }) {
  const isMain = editor.id === MAIN_PROFILE_ID;
  const stored = editor.id ? s.profiles.list.find((p) => p.id === editor.id) : undefined;
  const withPin = hasPin(stored);
  const deletable = editor.id !== null && !isMain && editor.id !== s.current?.id;
  const yesNo = (on: boolean) => translate(on ? 'oui' : 'non');
  return (
    <div className="profile-editor">
      <div className="profile-editor-main">
        <ProfileAvatar avatar={editor.avatar} size={128} />
        <label className="profile-field">
          <span>{translate('Nom du profil')}</span>
          <input
            type="text"
            data-field="name"
            maxLength={PROFILE_NAME_MAX}
            value={editor.name}
            placeholder={isMain ? translate('Profil principal') : translate('Ex. Salon, Léa, Enfants')}
            onChange={(e) => s.updateEditor({ name: e.target.value.slice(0, PROFILE_NAME_MAX) })}
          />
        </label>
        {!isMain && (
          <div className="profile-option">
            <button
              type="button"
              role="switch"
              aria-checked={editor.kids}
              className={`btn profile-kids${editor.kids ? ' on' : ''}`}
              onClick={() => s.updateEditor({ kids: !editor.kids })}
            >
              {translateWith('Profil enfant : {value}', { value: yesNo(editor.kids) })}
            </button>
            <small>{translate('Les contenus pour adultes sont toujours masqués.')}</small>
          </div>
        )}
        {editor.id !== null ? (
          <>
            <div className="profile-option">
              <button type="button" className="btn" disabled={s.busy} onClick={() => void s.changePin(false)}>
                <KeyRound size={16} /> {withPin ? translate('Changer le code PIN') : translate('Définir un code PIN')}
              </button>
              <small>{translate('Demandé pour ouvrir ce profil.')}</small>
            </div>
            {withPin && (
              <div className="profile-option">
                <button type="button" className="btn" disabled={s.busy} onClick={() => void s.changePin(true)}>
                  {translate('Supprimer le code PIN')}
                </button>
              </div>
            )}
            {deletable && (
              <div className="profile-option">
                <button type="button" className={`btn profile-delete${s.deleteArmed ? ' armed' : ''}`} disabled={s.busy} onClick={() => void s.remove()}>
                  <Trash2 size={16} /> {s.deleteArmed ? translate('OK : supprimer définitivement') : translate('Supprimer ce profil')}
                </button>
                <small>{translate('Ses favoris et son historique sont effacés.')}</small>
              </div>
            )}
          </>
        ) : (
          <p className="profiles-hint">{translate('Le code PIN se définit après la création, en modifiant le profil.')}</p>
        )}
        <div className="profile-editor-buttons">
          <button type="button" className="btn btn-primary" data-action="save" disabled={s.busy} onClick={() => void s.save()}>
            {translate('Enregistrer le profil')}
          </button>
          <button type="button" className="btn" onClick={() => s.back()}>
            {translate('Annuler')}
          </button>
        </div>
      </div>
      <div className="profile-avatars">
        <span className="profile-avatars-title">{translate('Image du profil')}</span>
        <div className="profile-avatar-grid">
          {PROFILE_AVATARS.map((a) => (
            <button
              key={a.key}
              type="button"
              className={`profile-avatar-choice${a.key === editor.avatar ? ' chosen' : ''}`}
              aria-label={a.key}
              aria-pressed={a.key === editor.avatar}
              data-avatar={a.key}
              onClick={() => s.updateEditor({ avatar: a.key })}
            >
              <ProfileAvatar avatar={a.key} size={52} />
            </button>
          ))}
        </div>
      </div>
    </div>
  );
}
