// The pick view: one tile per profile, "Ajouter un profil", and the footer
// with manage mode and the start-up question.
import { Lock, Pencil, Plus } from 'lucide-react';
import { MAX_PROFILES, profileDisplayName } from '../../components/avatars/avatars';
import { ProfileAvatar } from '../../components/avatars/ProfileAvatar';
import { translate, translateWith } from '../../i18n';
import { hasPin, type ProfileScreenState } from './useProfileScreen';

export function ProfilePicker({ s }: { s: ProfileScreenState }) {
  const kidsCurrent = s.current?.kids === true;
  const list = s.profiles.list;
  return (
    <div className="profiles-pick">
      <p className="profiles-line">
        {s.manage ? translate('Choisissez le profil à modifier.') : translate('Chaque profil a ses favoris, son historique et ses catégories masquées.')}
      </p>
      <div className="profiles-tiles">
        {list.map((p) => {
          const isCurrent = p.id === s.current?.id;
          return (
            <button
              key={p.id}
              type="button"
              className={`profile-tile${isCurrent ? ' current' : ''}`}
              data-profile={p.id}
              disabled={s.busy}
              onClick={() => void (s.manage ? s.edit(p) : s.pick(p))}
            >
              <ProfileAvatar avatar={p.avatar} size={96} />
              <strong className="profile-name">{profileDisplayName(p)}</strong>
              <small className="profile-sub">
                {s.manage ? (
                  <>
                    <Pencil size={13} /> {translate('Modifier')}
                  </>
                ) : (
                  <>
                    {hasPin(p) && <Lock size={13} aria-label="PIN" />}
                    {p.kids && <span>{translate('Enfant')}</span>}
                    {isCurrent && s.gate === 'switch' && <span>{translate('En cours')}</span>}
                  </>
                )}
              </small>
            </button>
          );
        })}
        {!kidsCurrent && !s.manage && list.length < MAX_PROFILES && (
          <button type="button" className="profile-tile add" data-profile="" disabled={s.busy} onClick={() => void s.edit(null)}>
            <span className="profile-add-mark">
              <Plus size={40} />
            </span>
            <strong className="profile-name">{translate('Ajouter un profil')}</strong>
            <small className="profile-sub" />
          </button>
        )}
      </div>
      <div className="profiles-foot">
        {kidsCurrent ? (
          <p className="profiles-hint">{translate('Profil enfant : choisissez un autre profil pour gérer les profils.')}</p>
        ) : (
          <>
            <button type="button" className="btn" onClick={() => s.setManage(!s.manage)}>
              {s.manage ? translate('Terminé') : translate('Gérer les profils')}
            </button>
            {list.length === 1 && (
              <button type="button" className="btn" disabled={s.busy} onClick={() => void s.toggleAsk()}>
                {translateWith('Demander le profil au démarrage : {value}', {
                  value: translate(s.profiles.askAtStartup ? 'oui' : 'non'),
                })}
              </button>
            )}
          </>
        )}
      </div>
    </div>
  );
}
